// The log texts of TIC intake and the stores, code page 866.
#pragma once

namespace tic::msg {

// "Файл " + name + " уже обрабатывался..."
inline constexpr const char* kDupeHead = "\x94\xA0\xA9\xAB ";
inline constexpr const char* kDupeTail =
    " \xE3\xA6\xA5 \xAE\xA1\xE0\xA0\xA1\xA0\xE2\xEB\xA2\xA0\xAB\xE1\xEF...";
// "Анализирую " + name
inline constexpr const char* kAnalysing = "\x80\xAD\xA0\xAB\xA8\xA7\xA8\xE0\xE3\xEE ";
// " ... файл удален.."
inline constexpr const char* kDeleted = " ... \xE4\xA0\xA9\xAB \xE3\xA4\xA0\xAB\xA5\xAD..";
// "Ошибка в параметре для пуржинга статистики.."
inline constexpr const char* kBadPurgeNumber =
    "\x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5 \xA4\xAB\xEF "
    "\xAF\xE3\xE0\xA6\xA8\xAD\xA3\xA0 \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8..";
// "Пуржим статистику за " + n + " дней.."
inline constexpr const char* kPurgeHead =
    "\x8F\xE3\xE0\xA6\xA8\xAC \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3 \xA7\xA0 ";
inline constexpr const char* kPurgeTail = " \xA4\xAD\xA5\xA9..";
// "Файл со статистикой stat.fk пуст.."
inline constexpr const char* kNoStatFile =
    "\x94\xA0\xA9\xAB \xE1\xAE \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xAE\xA9 stat.fk \xAF\xE3\xE1\xE2..";
// "Удаляем файл с дупами..."
inline constexpr const char* kRemovingDupes =
    "\x93\xA4\xA0\xAB\xEF\xA5\xAC \xE4\xA0\xA9\xAB \xE1 \xA4\xE3\xAF\xA0\xAC\xA8...";
// "Файл с дупами не найден.."
inline constexpr const char* kNoDupes =
    "\x94\xA0\xA9\xAB \xE1 \xA4\xE3\xAF\xA0\xAC\xA8 \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD..";

// name + ": отрезана неполная последняя запись (" + n + " байт).."
inline constexpr const char* kTornHead =
    ": \xAE\xE2\xE0\xA5\xA7\xA0\xAD\xA0 \xAD\xA5\xAF\xAE\xAB\xAD\xA0\xEF "
    "\xAF\xAE\xE1\xAB\xA5\xA4\xAD\xEF\xEF \xA7\xA0\xAF\xA8\xE1\xEC (";
inline constexpr const char* kTornTail = " \xA1\xA0\xA9\xE2)..";
// "Имя файла " + name + " длиннее 12 символов: повтор не будет распознан.."
inline constexpr const char* kLongNameHead = "\x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 ";
inline constexpr const char* kLongNameTail =
    " \xA4\xAB\xA8\xAD\xAD\xA5\xA5 12 \xE1\xA8\xAC\xA2\xAE\xAB\xAE\xA2: \xAF\xAE\xA2\xE2\xAE\xE0 "
    "\xAD\xA5 \xA1\xE3\xA4\xA5\xE2 \xE0\xA0\xE1\xAF\xAE\xA7\xAD\xA0\xAD..";
// "Не могу прочитать каталог " + dir + " (код " + n + ").."
inline constexpr const char* kNoDirHead =
    "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAF\xE0\xAE\xE7\xA8\xE2\xA0\xE2\xEC \xAA\xA0\xE2\xA0\xAB\xAE\xA3 ";
// "Не могу открыть тикет " + path + ".."
inline constexpr const char* kNoTicketHead =
    "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAE\xE2\xAA\xE0\xEB\xE2\xEC \xE2\xA8\xAA\xA5\xE2 ";
// "Путь TICPATH " + dir + " не оканчивается на "/": ищем файлы " + dir + mask + ".."
inline constexpr const char* kNoSeparatorHead = "\x8F\xE3\xE2\xEC TICPATH ";
inline constexpr const char* kNoSeparatorMid =
    " \xAD\xA5 \xAE\xAA\xA0\xAD\xE7\xA8\xA2\xA0\xA5\xE2\xE1\xEF \xAD\xA0 \"/\": \xA8\xE9\xA5\xAC \xE4\xA0\xA9\xAB\xEB ";
inline constexpr const char* kCodeHead = " (\xAA\xAE\xA4 ";
inline constexpr const char* kCodeTail = ")..";

}  // namespace tic::msg
