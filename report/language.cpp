/*
 * Holds the Russian for the program's English words and finds it by the English text itself, so
 * the English in the calling code is the key. Fixed texts are found by exact comparison and their
 * numbered holes filled afterwards, and counted nouns are found by their plural and chosen by the
 * number. Finished messages are matched against patterns, taken apart and put together again in
 * Russian. Whatever has no entry comes back in English, so a wording changed on one side alone
 * quietly loses its translation. The texts and nouns can also be written out as JSON for use
 * outside this code. The tables are constant, and no call changes any shared state.
 */
#include "report/language.h"

#include <array>
#include <vector>

#include "report/text.h"

namespace vestrel::report {
namespace {

// One entry of two tables with different hole rules. In kTexts the holes are numbered, so the
// Russian may reorder or repeat them: "{0} of {1} skipped" has {1} first in Russian. In kMessages
// they are bare "{}" and are filled from left to right, so both sides need the same pieces in the
// same order.
struct Text {
    // The lookup key, compared byte for byte including punctuation and holes. Editing it means
    // editing the English in the calling code in the same way.
    std::string_view english;
    // UTF-8, like the escapes and letters in the tables; SayMessage can pass it through
    // SystemWords for output that is not the page.
    std::string_view russian;
};

// The page's and the help's texts.
constexpr Text kTexts[] = {
    // The page's frame and summary.
    {"Roam report: {0}", "Отчёт о переходах: {0}"},
    {"No events", "Нет событий"},
    {"{0} from {1} to {2}", "{0} с {1} по {2}"},
    {"{0}, {1} of them ping-pong", "{0}, из них пинг-понг: {1}"},
    {"{0} after a move (the old point's logoff)",
     "{0} после перехода (старая точка отключила ушедшего клиента)"},
    {"{0} of {1} skipped", "{1}, пропущено: {0}"},
    {"Stamps are local time as written.", "Время местное, как записано в файле."},
    {"Drawn by vestrel-report as plain SVG: the page needs no network, no library and no script "
     "to show its pictures; its one small script sorts the tables and finds a device.",
     "Нарисовано vestrel-report в простом SVG: странице не нужны ни сеть, ни библиотеки, ни "
     "скрипты, чтобы показать рисунки; её небольшой скрипт только сортирует таблицы и ищет "
     "устройство."},
    {"Rules: a connect puts the client at its point and takes it from any other; a disconnect "
     "ends its presence only at the point it is at, and one from another point is the old "
     "point's logoff after the client moved on (a late disconnect), counted in that point's "
     "disconnects and nothing else. A roam A\u2192B is a connect at B while the client is at A, "
     "or within {0} s after a disconnect ended it at A; a reconnect at the same point is none. A "
     "ping-pong is a roam B\u2192A within {0} s after the same client's roam A\u2192B. Trouble "
     "is a disconnect (not a late one) for weak signal, key exchange timeout or failure, or data "
     "loss; a sticky episode is a trouble disconnect whose client next connects at another point "
     "more than {0} s later, and a sticky client has at least three. Peaks and time connected "
     "follow presence; presence still open ends at the last stamp.",
     "Правила: подключение ставит клиента на его точку и снимает с любой другой; отключение "
     "заканчивает его присутствие только на той точке, где он есть, а отключение от другой точки "
     "\u2014 это запоздалое отключение старой точкой уже ушедшего клиента, оно считается в "
     "отключениях той точки и больше ни на что не влияет. Переход A\u2192B \u2014 подключение к "
     "B, пока клиент на A, или в пределах {0} с после отключения, завершившего его присутствие "
     "на A; повторное подключение к той же точке переходом не считается. Пинг-понг \u2014 "
     "переход B\u2192A в пределах {0} с после перехода того же клиента A\u2192B. Проблема "
     "\u2014 отключение (не запоздалое) из-за слабого сигнала, таймаута или ошибки шифрования "
     "или потери данных; эпизод залипания \u2014 проблемное отключение, после которого клиент "
     "подключается к другой точке позже чем через {0} с, а залипающий клиент \u2014 клиент с "
     "тремя такими эпизодами и больше. Пики и время подключения следуют присутствию; "
     "присутствие, не закрытое к концу, заканчивается последней отметкой времени."},
    // Problems first.
    {"of {0} ended in trouble", "из {0} закончились проблемой"},
    {"Problems first", "Сначала проблемы"},
    {"The points that drop the most of their clients for trouble (weak signal, key exchange, data "
     "loss), the points that dropped many clients at once, the pairs that hand clients back and "
     "forth, the clients that hold on to a point until its signal breaks, and the devices that "
     "fail again and again.",
     "Точки, которые чаще всего теряют клиентов из-за проблем (слабый сигнал, шифрование, потеря "
     "данных), точки, разом отключившие многих клиентов, пары точек, перебрасывающие клиентов "
     "туда и обратно, клиенты, держащиеся за точку, пока её сигнал не оборвётся, и устройства, "
     "которые отключаются снова и снова."},
    {"Trouble per connect", "Проблем на подключение"},
    {"No point has {0} connects yet.", "Ни у одной точки пока нет {0} подключений."},
    {", from {0}", ", у {0}"},
    {"{0} h", "{0} ч"},
    {"trouble by hour: {0}", "проблемы по часам: {0}"},
    {"Trouble by hour (0 h to 23 h): {0}", "Проблемы по часам (с 0 до 23 ч): {0}"},
    {"spread over the day: half of it in {0}", "по всему дню: половина приходится на {0}"},
    {"most at {0}", "больше всего в {0}"},
    {"far above the site", "намного выше, чем по сети"},
    {"Typical here: {0} (the median of {1} with {2} connects or more). A point is flagged when "
     "its trouble came from {3} clients or more and, counting at most {4} of it from any one "
     "client, it is still three times that and five points more, with 10 trouble disconnects at "
     "least. The bars: its trouble by hour, 0 h to 23 h.",
     "Обычно здесь: {0} (медиана {1} с {2} подключениями и больше). Точка отмечена, когда её "
     "проблемы пришли от {3} клиентов и больше и, если считать не больше {4} от одного клиента, "
     "их доля всё ещё втрое выше обычной и на пять пунктов больше, при 10 проблемных "
     "отключениях и больше. Столбики: её проблемы по часам, с 0 до 23 ч."},
    {"Outages", "Сбои"},
    {"No point dropped {0} clients within {1} s.",
     "Ни одна точка не отключила {0} клиентов за {1} с."},
    {"at {0}", "в {0}"},
    {"within {0}", "за {0}"},
    {"{0} clients or more dropped by one point within {1} s (switched off, restarted, "
     "reconfigured), with the commonest cause.",
     "{0} клиентов и больше, отключённых одной точкой за {1} с (выключена, перезапущена, "
     "перенастроена), с самой частой причиной."},
    {"The {0} with the most clients are named; {1} in the figures of --json.",
     "Названы {0} с наибольшим числом клиентов; ещё {1} \u2014 в показателях --json."},
    {"Ping-pong pairs", "Пары с пинг-понгом"},
    {"No ping-pongs.", "Пинг-понгов нет."},
    {"and {0} more in the roams' table.", "и ещё {0} в таблице переходов."},
    {"Sticky clients", "Залипающие клиенты"},
    {"No client held on past its signal {0} times.",
     "Ни один клиент не держался за точку после обрыва сигнала {0} раза."},
    {"Problem devices", "Проблемные устройства"},
    {"No device had {0} trouble disconnects.",
     "Ни у одного устройства нет {0} проблемных "
     "отключений."},
    {"Clients with {0} trouble disconnects or more: the device, not the point, is the likely "
     "fault.",
     "Клиенты с {0} проблемными отключениями и больше: вероятно, дело в устройстве, а не в "
     "точке."},
    {"a device with a wrong pass phrase", "устройство с неверным паролем"},
    {"a device that does not finish the key exchange", "устройство, не завершающее обмен ключами"},
    {"a device that stays where the signal is too weak",
     "устройство, остающееся там, где сигнал слишком слаб"},
    {"a device whose link keeps breaking", "устройство, у которого связь всё время рвётся"},
    {"a device that drops again and again", "устройство, которое отключается снова и снова"},
    {"Show the other {0}", "Показать остальные: {0}"},
    {"Show the other {0}, ranked likewise", "Показать остальные: {0}, в том же порядке"},
    {"Show the other {0}, by peak", "Показать остальные: {0}, по пику"},
    {"The map shows {0} of {1} points with roams (fewer in a narrow window): those of the pairs "
     "with the most ping-pongs, the problems' points, then the most roams. The table below ranks "
     "every pair.",
     "На карте {0} из {1} точек с переходами (в узком окне меньше): точки пар с наибольшим "
     "числом пинг-понгов, точки из проблем, затем с наибольшим числом переходов. Таблица ниже "
     "упорядочивает все пары."},
    {"Show the map of all {0} points with roams", "Показать карту всех точек с переходами ({0})"},
    {"A point is flagged far above the site only when its trouble came from 5 clients or more "
     "and, counting at most 3 trouble disconnects from any one client, its trouble per connect "
     "is still three times the median of the points with 20 connects or more and five points "
     "above it, with 10 such disconnects at least; a problem device has 10 trouble disconnects "
     "or more; an outage is the disconnects (not late ones) of 5 clients or more at one point "
     "within 10 s of the first of them.",
     "Точка отмечается как намного худшая, чем по сети, только когда её проблемы пришли от 5 "
     "клиентов и больше и, если считать не больше 3 проблемных отключений от одного клиента, её "
     "доля проблем на подключение всё ещё втрое выше медианы точек с 20 подключениями и больше "
     "и на пять пунктов выше неё, при 10 таких отключениях и больше; проблемное устройство "
     "\u2014 устройство с 10 проблемными отключениями и больше; сбой \u2014 отключения (не "
     "запоздалые) 5 клиентов и больше на одной точке в пределах 10 с от первого из них."},
    // The device search.
    {"Find a device", "Найти устройство"},
    {"A MAC address (any part of it, with or without separators) or a point's name: the device's "
     "day, event by event, with its roams.",
     "MAC-адрес (любая его часть, с разделителями или без) или имя точки: день устройства, "
     "событие за событием, с его переходами."},
    {"02:1a:2b or AP-Hall", "02:1a:2b или AP-Hall"},
    {"MAC or point", "MAC или точка"},
    {"The page holds {0} of {1}: every roam, trouble, late and sticky event and each device's "
     "last, with its plain events thinned evenly over its day, repeats at the same point first.",
     "На странице {0} из {1}: каждый переход, каждое проблемное, запоздалое и залипающее событие "
     "и последнее событие каждого устройства, а обычные события равномерно прорежены по его "
     "дню, сначала повторы на той же точке."},
    {"The page holds {0} of {1}: each device's last event and the others thinned evenly over its "
     "day, its plain events first (repeats at the same point before the rest); as the roams, "
     "trouble, late and sticky events alone pass the page's budget, {2} left out too, the most "
     "from the devices that have the most.",
     "На странице {0} из {1}: последнее событие каждого устройства, а остальные равномерно "
     "прорежены по его дню, сначала обычные (повторы на той же точке раньше прочих); так как "
     "одни переходы, проблемные, запоздалые и залипающие события превышают объём страницы, не "
     "показаны и они: {2}, больше всего у устройств, у которых их больше всего."},
    {"A device's totals count all its events, and its day says what is left out.",
     "Итоги устройства считают все его события, а его день говорит, что не показано."},
    // The search's script.
    {"Rows {0}\u2013{1} of {2}", "Строки {0}\u2013{1} из {2}"},
    {"Previous", "Назад"},
    {"Next", "Вперёд"},
    {"Show all", "Показать все"},
    {"Time", "Время"},
    {"Event", "Событие"},
    {"Notes", "Примечания"},
    {"disconnected from", "отключился от"},
    {"connected to", "подключился к"},
    {"after a move: the old point's logoff", "после перехода: старая точка отключила ушедшего"},
    {"sticky: connected elsewhere only after the signal broke",
     "залипание: подключился к другой точке только после обрыва сигнала"},
    {"roam from {0}", "переход с {0}"},
    {"ping-pong", "пинг-понг"},
    {"{0} of {1} left out", "не показаны {0} из {1}"},
    {"{0} of {1} roams and trouble or late disconnects left out",
     "не показаны {0} из {1} переходов и проблемных или запоздалых отключений"},
    {"{0} match: ", "подходят {0}: "},
    {": a point; {0} had events there.", ": точка; события на ней были у {0}."},
    {"No device or point matches \u201c{0}\u201d.",
     "Ни одно устройство и ни одна точка не подходят к \u00AB{0}\u00BB."},

    // Signal and coverage.
    {"Signal and coverage", "Сигнал и покрытие"},
    {"Where the access points' own lines tell the signal: the points that lose clients on a weak "
     "signal (\"connection lost\" below {0}) and that take them on one, the roams that arrive weak "
     "(the client held on to the old point too long, or the new one is far), and each point's "
     "spread of arrival signals.",
     "Там, где собственные строки точек доступа сообщают сигнал: точки, теряющие клиентов на "
     "слабом сигнале (\u00ABconnection lost\u00BB ниже {0}) и принимающие их на нём, переходы, "
     "приходящие со слабым сигналом (клиент слишком долго держался за старую точку или новая "
     "далеко), и разброс сигналов подключения у каждой точки."},
    {"Weak drops", "Обрывы на слабом сигнале"},
    {"Weak arrivals per arrival", "Слабые подключения на подключение"},
    {"Roams that arrive weak", "Переходы со слабым сигналом"},
    {"of {0}", "из {0}"},
    {"No \"connection lost\" below {0}.", "Нет \u00ABconnection lost\u00BB ниже {0}."},
    {"No client arrived on a signal below {0}.",
     "Ни один клиент не подключился с сигналом ниже {0}."},
    {"No roam arrived on a weak signal.", "Ни один переход не пришёл со слабым сигналом."},
    {"and {0} more in the table.", "и ещё {0} в таблице."},
    {"{0} dBm", "{0} дБм"},
    {", weak", ", слабый"},
    {"band change", "смена диапазона"},
    {"Arrival signal per point", "Сигнал подключений по точкам"},
    {"weak: below {0}", "слабый: ниже {0}"},
    {"{0} arrivals, weakest {1}, quartiles {2} / {3} / {4}, strongest {5}",
     "подключений: {0}, слабейший {1}, квартили {2} / {3} / {4}, сильнейший {5}"},
    {"Arrivals with a signal", "Подключения с сигналом"},
    {"Median", "Медиана"},
    {"Weak arrivals", "Слабые подключения"},
    {"Band changes", "Смены диапазона"},
    {"Radios", "Радио"},
    {"({0} GHz)", "({0} ГГц)"},
    {"Read: ", "Прочитано: "},
    {"On the access points' own lines a radio is a host and an interface, and its point comes "
     "from the names: \u201croamed to\u201d between radios of two points is a roam that puts the "
     "client at the new one; between two radios of one point it is a band change, and so is a "
     "connect at another radio of the point within {0} s after a disconnect there, or while the "
     "client is still on it. A disconnect of a radio the client has left is late. "
     "\u201cConnection lost\u201d below {1} dBm is trouble, a weak drop; an arrival (a connect, "
     "or where \u201croamed to\u201d arrives) below {1} dBm is weak.",
     "В собственных строках точек доступа радио \u2014 это хост и интерфейс, а его точка "
     "следует из имён: \u00ABroamed to\u00BB между радио двух точек \u2014 переход, ставящий "
     "клиента на новую; между двумя радио одной точки \u2014 смена диапазона, как и "
     "подключение к другому радио точки в пределах {0} с после отключения там или пока клиент "
     "ещё на нём. Отключение от радио, которое клиент уже покинул, \u2014 запоздалое. "
     "\u00ABConnection lost\u00BB ниже {1} дБм \u2014 проблема, обрыв на слабом сигнале; "
     "подключение (или приход \u00ABroamed to\u00BB) ниже {1} дБм \u2014 слабое."},
    // Disconnect causes.
    {"Disconnect causes per point", "Причины отключений по точкам"},
    {"Each bar is one point's disconnects, split by the cause the access point named; each cause "
     "has the same colour in every report. Trouble comes first in colour; the client's own "
     "leaving and no note are grey. Apart and hatched, after a gap: the disconnects the old point "
     "logged after the client had moved on, which are no trouble. Points are ranked by trouble "
     "per connect, so a small sick point comes before a busy healthy one.",
     "Каждая полоса \u2014 отключения одной точки, разделённые по причине, которую назвала "
     "точка; у каждой причины один и тот же цвет в любом отчёте. Сначала цветом \u2014 "
     "проблемы; уход самого клиента и отключения без причины \u2014 серым. Отдельно, после "
     "промежутка, штриховкой \u2014 отключения, которые старая точка записала, когда клиент уже "
     "перешёл на другую; это не проблемы. Точки упорядочены по доле проблем на подключение, так "
     "что маленькая больная точка идёт раньше большой здоровой."},
    {"No disconnects in this file.", "В этом файле нет отключений."},
    {"after the client moved on (no trouble)", "после ухода клиента (не проблема)"},
    {"trouble", "проблем"},
    {"{0} of {1} points drawn, most trouble per connect first; {2} left out. The table has all.",
     "Нарисовано точек: {0} из {1}, сначала с наибольшей долей проблем; не показаны: {2}. В "
     "таблице есть все."},
    {"Point", "Точка"},
    {"Connects", "Подключения"},
    {"Disconnects", "Отключения"},
    {"After a move", "После перехода"},
    {"Trouble", "Проблемы"},
    {"Trouble per connect", "Проблем на подключение"},
    {"Causes", "Причины"},
    {"(no cause given)", "(причина не указана)"},
    {"no cause", "без причины"},
    // Presence.
    {"Clients connected over time per point", "Подключённые клиенты по времени и точкам"},
    {"The most clients at each point within every {0}. The rows are drawn in groups of ten (a last "
     "row or two join the group before), most clients first, each group on one scale (its top "
     "row's peak fills a row) with a time axis under it; the triangle marks when a point's peak "
     "was first reached.",
     "Наибольшее число клиентов на каждой точке за каждые {0}. Строки нарисованы группами по "
     "десять (последние одна-две строки присоединяются к предыдущей группе), начиная с точек с "
     "наибольшим числом клиентов; у каждой группы одна шкала (пик её "
     "верхней строки заполняет строку) и своя ось времени; треугольник отмечает, когда пик "
     "точки был достигнут впервые."},
    {"{0} of {1} points drawn, those with the most connects; {2} left out. The table has all.",
     "Нарисовано точек: {0} из {1}, с наибольшим числом подключений; не показаны: {2}. В "
     "таблице есть все."},
    {"No client was connected at any point.", "Ни один клиент не был подключён ни к одной точке."},
    {"peak {0} at {1}", "пик {0} в {1}"},
    {"at most {0}, first at {1}", "пик: {0}, впервые {1}"},
    {"Peak clients", "Пик клиентов"},
    {"First reached", "Впервые достигнут"},
    {"Client-hours", "Клиенто-часы"},
    {"Mean clients", "Клиентов в среднем"},
    // Roams.
    {"Roams between points", "Переходы между точками"},
    {"Rows: the point a client left; columns: the point it moved to. The darker the cell, the "
     "more roams.",
     "Строки: точка, которую клиент покинул; столбцы: точка, на которую он перешёл. Чем темнее "
     "ячейка, тем больше переходов."},
    {"No roams in this file.", "В этом файле нет переходов."},
    {"{0} of them ping-pong", "из них пинг-понг: {0}"},
    {"{0} of {1} points with roams fit: those of the pairs with the most ping-pongs, then the "
     "most roams. The table below ranks every pair.",
     "Поместилось точек с переходами: {0} из {1} \u2014 точки пар с наибольшим числом "
     "пинг-понгов, затем переходов. Таблица ниже упорядочивает все пары."},
    {"From", "Откуда"},
    {"To", "Куда"},
    {"Roams", "Переходы"},
    {"Of them ping-pong", "Из них пинг-понг"},
    // The busiest clients.
    {"The busiest clients", "Самые активные клиенты"},
    {"The busiest clients, point by point", "Самые активные клиенты, по точкам"},
    {"Where the clients with the most events were, point by point: {0} of {1}. Colours only tell "
     "points that follow each other apart (they are not the causes' colours); a bar's tooltip "
     "names its point.",
     "Где были клиенты с наибольшим числом событий, точка за точкой: {0}; всего {1}. Цвета "
     "только отличают соседние точки друг от друга (это не цвета причин); подсказка полосы "
     "называет её точку."},
    {"No clients in this file.", "В этом файле нет клиентов."},
    {"{0} more {1}", "ещё {0}: {1}"},
    {"Client", "Клиент"},
    {"Events", "События"},
    {"Points", "Точки"},
    {"Connected", "Подключён"},
    {"Time connected per point", "Время подключения по точкам"},
    // The progress line.
    {"reading, {0} %", "чтение, {0} %"},
    // KTEXTS
};

// Nouns after a count: the English plural, and the Russian for 1, for 2 to 4 and for 5 (21, 22,
// 25 alike).
struct Forms {
    // The plural as the caller passes it to Noun, with any note in brackets. It must be unique in
    // the table, as the search stops at the first hit.
    std::string_view english;
    // Indexed by what RussianForm returns, so the order of the three must not change. In entries
    // for another case, such as "disconnects (of)", the second and third forms are alike, because
    // there the Russian for 2 and for 5 is the same.
    std::array<std::string_view, 3> russian;
};
// A noun stands here once for each Russian case it is needed in, told apart by the brackets:
// "points" gives "5 точек" and "2 точки", while "points (of)" gives "2 точек". Some keys take in
// the verb, as "points are" does, where the Russian has none.
constexpr Forms kNouns[] = {
    {"events", {"событие", "события", "событий"}},
    {"clients", {"клиент", "клиента", "клиентов"}},
    {"points", {"точка", "точки", "точек"}},
    {"points are", {"точка", "точки", "точек"}},
    {"roams", {"переход", "перехода", "переходов"}},
    {"trouble disconnects",
     {"проблемное отключение", "проблемных отключения", "проблемных отключений"}},
    {"disconnects", {"отключение", "отключения", "отключений"}},
    {"connects", {"подключение", "подключения", "подключений"}},
    {"connects (ended)", {"подключения", "подключений", "подключений"}},
    {"lines", {"строка", "строки", "строк"}},
    {"files", {"файл", "файла", "файлов"}},
    {"disconnects (of)", {"отключения", "отключений", "отключений"}},
    {"arrivals (of)", {"подключения", "подключений", "подключений"}},
    {"roams (of)", {"перехода", "переходов", "переходов"}},
    {"points (other)", {"точка", "точки", "точек"}},
    {"points (of)", {"точки", "точек", "точек"}},
    {"clients (from)", {"клиента", "клиентов", "клиентов"}},
    {"hours", {"час", "часа", "часов"}},
    {"sticky episodes", {"эпизод залипания", "эпизода залипания", "эпизодов залипания"}},
    {"sticky clients", {"залипающий клиент", "залипающих клиента", "залипающих клиентов"}},
    {"devices", {"устройство", "устройства", "устройств"}},
    {"devices (from)", {"устройства", "устройств", "устройств"}},
    {"outages", {"сбой", "сбоя", "сбоев"}},
    {"pairs", {"пара", "пары", "пар"}},
    {"smaller ones are", {"поменьше", "поменьше", "поменьше"}},
    {"of them are", {"из них", "из них", "из них"}},
    {"plain events", {"обычное событие", "обычных события", "обычных событий"}},
    // KNOUNS
};

// Messages: English and Russian patterns, each "{}" a piece carried over in the same order.
constexpr Text kMessages[] = {
    {"FILE is missing", "не указан FILE"},
    // The command line.
    {"--roam-seconds takes a whole number of seconds from 0 to {}, not \"{}\"",
     "--roam-seconds принимает целое число секунд от 0 до {}, а не \u00AB{}\u00BB"},
    {"-o needs a file name", "-o нужно имя файла"},
    {"--weak-dbm takes a whole number of dBm from {} to 0, not \"{}\"",
     "--weak-dbm принимает целое число дБм от {} до 0, а не \u00AB{}\u00BB"},
    {"--points needs a file name", "--points нужно имя файла"},
    {"--events needs a file name", "--events нужно имя файла"},
    {"--prometheus needs a file name", "--prometheus нужно имя файла"},
    {"--fail-on takes {} (several with commas), not \"{}\"",
     "--fail-on принимает {} (несколько через запятую), а не \u00AB{}\u00BB"},
    {"two outputs name one file, {}", "два вывода названы одним файлом: {}"},
    {"cannot read --points {}", "не удалось прочитать --points {}"},
    {"--points {} line {}: \"{}\" is no \"interface or host = point name\"",
     "--points {}, строка {}: \u00AB{}\u00BB \u2014 не \u00ABинтерфейс или хост = имя "
     "точки\u00BB"},
    {"--open shows the page; --json has no page", "--open показывает страницу, а у --json её нет"},
    {"unknown option {}", "неизвестный параметр {}"},
    {"{} needs a value", "{} нужно значение"},
    {"-o {} is the input {}; choose another file for the report",
     "-o {} \u2014 это входной файл {}; выберите для отчёта другой файл"},
    // Reading and writing.
    {"cannot open {} in {}: {}", "не удалось открыть {} в папке {}: {}"},
    {"cannot open {}: {}", "не удалось открыть {}: {}"},
    {"cannot read {}: the compressed data is damaged",
     "не удалось прочитать {}: сжатые данные повреждены"},
    {"cannot read {}: {}", "не удалось прочитать {}: {}"},
    {"cannot read {}", "не удалось прочитать {}"},
    {"cannot copy {} to {}: {}", "не удалось скопировать {} в {}: {}"},
    {"cannot make a temporary file in {}: {}", "не удалось создать временный файл в {}: {}"},
    {"cannot make a temporary file {}: {}", "не удалось создать временный файл {}: {}"},
    {"cannot make a temporary file {}", "не удалось создать временный файл {}"},
    {"cannot find the temporary folder", "не удалось найти папку временных файлов"},
    {"--open needs a file for the page, not -o -", "--open нужен файл для страницы, а не -o -"},
    // Damaged or empty inputs, on standard error and on the page.
    {"{}: the compressed file is cut short; read up to the cut ({} line)",
     "{}: сжатый файл обрывается; прочитан до обрыва (строк: {})"},
    {"{}: the compressed file is cut short; read up to the cut ({} lines)",
     "{}: сжатый файл обрывается; прочитан до обрыва (строк: {})"},
    {"{}: the file is empty", "{}: файл пуст"},
    {"{}: no event line in {} line", "{}: ни одной строки событий (строк: {})"},
    {"{}: no event line in {} lines", "{}: ни одной строки событий (строк: {})"},
    {"cannot write to standard output", "не удалось писать на стандартный вывод"},
    {"cannot write {}: {}", "не удалось записать {}: {}"},
    {"{} is UTF-16 text; save it as Windows-1251 (ANSI) or UTF-8 and try again",
     "{} \u2014 текст в UTF-16; сохраните его в Windows-1251 (ANSI) или UTF-8 и попробуйте снова"},
    // The page's folder and the browser.
    {"no folder for the page", "нет папки для страницы"},
    {"cannot make the folder {} for the page: {}", "не удалось создать папку {} для страницы: {}"},
    {"the folder {} for the page is not the user's own",
     "папка {} для страницы принадлежит не этому пользователю"},
    {"the page is {}, but xdg-open cannot be started ({}); open the page in a browser yourself",
     "страница записана в {}, но xdg-open не запускается ({}); откройте страницу в браузере сами"},
    {"the page is {}, but xdg-open's end is unknown: {}",
     "страница записана в {}, но неизвестно, чем закончился xdg-open: {}"},
    {"the page is {}, but xdg-open could not open it (exit status {}); open the page in a browser "
     "yourself",
     "страница записана в {}, но xdg-open не смог её открыть (код выхода {}); откройте страницу в "
     "браузере сами"},
    {"the page is {}, but xdg-open could not open it (ended by signal {}); open the page in a "
     "browser yourself",
     "страница записана в {}, но xdg-open не смог её открыть (завершён сигналом {}); откройте "
     "страницу в браузере сами"},
    {"the page is {}, but no browser is set to open .html pages on this computer; open the page "
     "in a browser yourself, or choose the default browser in Windows' settings (Default apps)",
     "страница записана в {}, но на этом компьютере не задан браузер для страниц .html; откройте "
     "страницу в браузере сами или выберите браузер по умолчанию в параметрах Windows "
     "(Приложения по умолчанию)"},
    {"the page is {}, but no browser could be started for it: {}; open the page in a browser "
     "yourself",
     "страница записана в {}, но браузер для неё не запустился: {}; откройте страницу в браузере "
     "сами"},
    // How the dates of the files were read, for the page's footer.
    {"Dates without a year take the year of their file's last change (the year before for a date "
     "after it)",
     "Даты без года получают год последнего изменения своего файла (предыдущий год для даты "
     "позже него)"},
    {"Stamps without a year or a date take them from their file's last change",
     "Отметки времени без года или даты берут их из последнего изменения своего файла"},
    {"\"{}\" dates day first (no number above 12 decided it)",
     "даты через \u00AB{}\u00BB прочитаны как день.месяц (ни одно число больше 12 этого не "
     "решило)"},
    {"\"{}\" dates month first (no number above 12 decided it)",
     "даты через \u00AB{}\u00BB прочитаны как месяц.день (ни одно число больше 12 этого не "
     "решило)"},
    {"\"{}\" dates day first", "даты через \u00AB{}\u00BB прочитаны как день.месяц"},
    {"\"{}\" dates month first", "даты через \u00AB{}\u00BB прочитаны как месяц.день"},
    // KMESSAGES
};

// Gives the index into Forms::russian for a count: 0 for the form after 1, 1 for the form after 2
// to 4, 2 for the form after 5.
std::size_t RussianForm(std::int64_t n) {
    // The last two digits decide, not just the last one, because 11 to 14 are exceptions in every
    // hundred: 111 goes as 11 does. The sign is dropped first, since the remainder of a negative
    // number is not positive in C++.
    const std::int64_t m = (n < 0 ? -n : n) % 100;
    // 1, 21 and 101 take the singular form; 11 and 111 do not.
    if (m % 10 == 1 && m != 11) return 0;
    // 2 to 4, 22 to 24 and 102 to 104 pass; 12 to 14 have the right last digit but are shut out by
    // the second test.
    if (m % 10 >= 2 && m % 10 <= 4 && (m < 12 || m > 14)) return 1;
    // What remains is 0, 5 to 20, 25 to 30 and so on, with 11 to 14 among them.
    return 2;
}

// The pieces of `message` where `pattern`'s "{}" are, when the rest matches it whole.
bool Match(std::string_view pattern, std::string_view message, std::vector<std::string>& pieces) {
    // The caller reuses one vector for many patterns, so what an earlier failed try left is
    // dropped here. A failed match may leave some pieces behind, so they mean something only after
    // true.
    pieces.clear();
    // The fixed words around the holes, one more than there are holes; the first or last is empty
    // when the pattern begins or ends with a hole. "cannot open {}: {}" gives "cannot open ", ": "
    // and "".
    std::vector<std::string_view> literals;
    for (std::size_t at = 0;;) {
        const std::size_t hole = pattern.find("{}", at);
        // With no hole left, npos as the length takes the rest of the pattern, so the last literal
        // is stored before the loop ends.
        literals.push_back(pattern.substr(at, hole == std::string_view::npos ? hole : hole - at));
        if (hole == std::string_view::npos) break;
        at = hole + 2;
    }
    // The two ends are tested first: they are fixed in place, and most patterns fail here without
    // a search.
    if (!message.starts_with(literals.front())) return false;
    // A pattern without holes has to equal the message, as a mere prefix would let longer messages
    // through.
    if (literals.size() == 1) return message == literals.front();
    // The size test keeps the two ends from sharing characters: "ab{}ba" must not match "aba",
    // which starts and ends rightly but is shorter than both literals together. Without it the
    // subtraction below would wrap round to a huge length.
    if (!message.ends_with(literals.back()) ||
        message.size() < literals.front().size() + literals.back().size()) {
        return false;
    }
    // What lies between the two fixed ends: the pieces with the inner literals among them.
    std::string_view rest = message.substr(
        literals.front().size(), message.size() - literals.front().size() - literals.back().size());
    // Walks the inner literals from left to right and takes the nearest place for each, so a piece
    // is as short as it can be. "cannot open a.log in /tmp: No such file" against "cannot open {}
    // in {}: {}" gives "a.log" up to " in ", then "/tmp" up to ": ", and the rest goes to the last
    // hole.
    for (std::size_t k = 1; k + 1 < literals.size(); ++k) {
        const std::size_t at = literals[k].empty() ? 0 : rest.find(literals[k]);
        // An inner literal that is not found means another pattern: "cannot open a.log: Permission
        // denied" has no " in ", so it fails the three-hole pattern and is left for the two-hole
        // one.
        if (at == std::string_view::npos) return false;
        pieces.emplace_back(rest.substr(0, at));
        // Drops the piece and the literal after it, so the next search cannot find the same words
        // again.
        rest.remove_prefix(at + literals[k].size());
    }
    // The last hole takes all that is left, even if it holds words like an inner literal, so a
    // system's reason with ": " in it stays whole.
    pieces.emplace_back(rest);
    return true;
}

}  // namespace

// "ru" must be the whole language part: the name ends there or goes on with a territory, an
// encoding or a modifier, as in "ru_RU.UTF-8". A bare prefix test would take other codes that
// begin with the same letters, such as "rue". Everything else, "C" and an empty name included, is
// English.
Language LanguageOfLocale(std::string_view locale) {
    return locale == "ru" || locale.starts_with("ru_") || locale.starts_with("ru.") ||
                   locale.starts_with("ru@")
               ? Language::Russian
               : Language::English;
}

// Takes the values of the three variables instead of reading the environment itself, so it depends
// on nothing but its arguments. A null pointer stands for a variable that is not set, as getenv
// gives it.
Language LanguageOfEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    // This is the order POSIX gives them: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first value that is set and not empty decides, even when it is not Russian: LC_ALL
        // "C" with LANG "ru_RU.UTF-8" gives English. An empty value counts as not set, and the
        // null test has to come before the look at the first character.
        if (value && *value) return LanguageOfLocale(value);
    }
    // None of the three says anything, so the default is English.
    return Language::English;
}

// The short code in the form HTML's lang attribute takes. Any language but Russian comes out as
// "en", so a third one needs its own case here.
const char* LanguageTag(Language language) { return language == Language::Russian ? "ru" : "en"; }

// The result is a view and nothing is copied: it points into the constant table when a translation
// is found, and otherwise to the caller's own text, which must then outlive the result. The holes
// are still in it, to be filled by Fill.
std::string_view Say(Language language, std::string_view english) {
    // English skips the search, so an English run does not show that a text has no entry in the
    // table.
    if (language != Language::Russian) return english;
    for (const Text& t : kTexts) {
        // The whole text has to be equal, so the search takes the pattern with its holes, before
        // anything is filled in: "No point has {0} connects yet." is found, the same sentence with
        // a number in it is not.
        if (t.english == english) return t.russian;
    }
    // A text without an entry is shown in English, which is better for the reader than an empty
    // place.
    return english;
}

// Returns the noun without the number, which the caller writes. `many` does two jobs, the English
// plural and the key to the Russian forms; `one` matters for English alone. As with Say, the view
// may point into the caller's text.
std::string_view Noun(Language language, std::int64_t n, std::string_view one,
                      std::string_view many) {
    if (language == Language::Russian) {
        for (const Forms& f : kNouns) {
            // For 22 and "clients", RussianForm gives 1 and the result is "клиента"; for 11 it
            // gives 2, "клиентов". If no entry has this key, the loop ends and the English below
            // is used.
            if (f.english == many) return f.russian[RussianForm(n)];
        }
    }
    // A key may carry its use in brackets, for a Russian case the English does not show:
    // "connects (ended)".
    std::string_view english = n == 1 ? one : many;
    // Cuts the brackets and the space before them, so "connects (ended)" is shown as "connects";
    // the singular is treated the same way. If " (" does not occur, rfind gives npos and substr
    // keeps the whole word.
    if (english.ends_with(')')) english = english.substr(0, english.rfind(" ("));
    return english;
}

// Puts the pieces in place of "{0}" to "{9}", by number and not by position, so one call serves
// both languages: the pieces "3" and "120" make "3 of 120 skipped" from the English pattern and
// "120, пропущено: 3" from the Russian. A number may occur several times. The pieces are not
// searched for holes, so a file name with "{0}" in it stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length is tested before the two characters ahead are read. A hole at the very end
        // still counts: in "at {0}" the brace is at 3, and 3 + 2 is below the size of 6.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            // One digit is all a hole can hold, so a pattern can use ten pieces at most.
            const auto k = static_cast<std::size_t>(pattern[i + 1] - '0');
            // A hole whose number has no piece vanishes from the text without an error, and a
            // piece that no hole names is ignored.
            if (k < pieces.size()) out.append(*(pieces.begin() + k));
            // Steps over the digit and the closing brace; the loop's own step takes the opening
            // one.
            i += 2;
        } else {
            // A brace that starts no numbered hole is ordinary text, so a bare "{}" is copied
            // unchanged.
            out.push_back(pattern[i]);
        }
    }
    return out;
}

// Translates a message that is already complete, such as the one CheckInputsOpen throws, so the
// code that raises errors needs to know nothing of languages. The pattern tells the variable parts
// from the fixed words, and the parts are set into the Russian. With `forSystem` the Russian words
// go through SystemWords.
std::string SayMessage(Language language, const std::string& english, bool forSystem) {
    // The messages are made in English, so here there is nothing to look up.
    if (language != Language::Russian) return english;
    std::vector<std::string> pieces;
    // The first pattern that matches wins, so a narrow one has to stand before a wide one. "cannot
    // read {}: {}" also fits a message about damaged compressed data, and if it came first, the
    // reason would stay in English as the second piece. In the same way "cannot open {} in {}: {}"
    // stands before "cannot open {}: {}".
    for (const Text& m : kMessages) {
        // On success `pieces` holds one text per hole of the English pattern, from left to right.
        if (!Match(m.english, english, pieces)) continue;
        std::string out;
        // The next piece to set in; it moves on at each hole, as the holes carry no numbers.
        std::size_t k = 0;
        std::string_view russian = m.russian;
        // Goes from hole to hole in the Russian. For "cannot open a.log: Permission denied" it
        // writes "не удалось открыть ", then "a.log", then ": ", then the reason, then the empty
        // rest after the last hole.
        for (std::size_t at = 0;;) {
            const std::size_t hole = russian.find("{}", at);
            const std::string_view words =
                russian.substr(at, hole == std::string_view::npos ? hole : hole - at);
            // The table's own words alone are passed through SystemWords. The pieces were part of
            // the incoming message, such as a path or the system's reason, and are copied as they
            // came.
            out.append(forSystem ? SystemWords(words) : std::string(words));
            // Tested after the words are written, so that the text behind the last hole is not
            // lost.
            if (hole == std::string_view::npos) break;
            // The size test keeps a Russian pattern with more holes than the English one from
            // reading past the pieces; such a hole would stay empty.
            if (k < pieces.size()) out.append(pieces[k++]);
            at = hole + 2;
        }
        return out;
    }
    // No pattern fits, so the message is passed on as it is, and a new error still reaches the
    // user before it has a translation.
    return english;
}

// Writes both tables as one JSON object on a single line, a text with a string and a noun with an
// array of its three forms. A reader has to follow the same rules as the code above: numbered
// holes as in Fill, and the array indexed as RussianForm does. The messages are not in it. Since
// all share one object, a noun's key must not also be a text.
std::string RussianTextsJson() {
    std::string out = "{";
    bool first = true;
    // Writes the comma before a key instead of after a value, so neither loop has to know which
    // entry is the last, and the nouns follow the texts without a special case.
    const auto key = [&](std::string_view k) {
        if (!first) out += ",";
        first = false;
        AppendJsonString(out, k);
        out += ":";
    };
    for (const Text& t : kTexts) {
        key(t.english);
        // Some texts hold quotation marks, which would end the JSON string early if they were
        // appended raw.
        AppendJsonString(out, t.russian);
    }
    for (const Forms& f : kNouns) {
        // The key keeps its brackets, so "points (of)" and "points" stay two entries; a reader has
        // to look nouns up with the note included.
        key(f.english);
        out += "[";
        // The 3 is the size of Forms::russian; the two have to change together.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) out += ",";
            AppendJsonString(out, f.russian[i]);
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace vestrel::report
