#include "app/text_util.h"
