#include "app/address.h"
