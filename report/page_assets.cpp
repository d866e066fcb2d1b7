/*
 * Holds the fixed parts of the report's HTML page as constants: the stylesheet, the script that
 * runs in the browser, an error recorder, and two tables of the colours in use. The script
 * measures the charts, splits tables of more than 100 rows into pages and wires the sort buttons,
 * then answers searches from the JSON in the block "devices". What it measured goes into data-
 * attributes on the root element, with data-state set last, so a reader that sees "ready" finds
 * the others in place. Style and script meet the markup through shared class names and ids, so
 * renaming one means changing it everywhere.
 */
#include "report/page_assets.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vestrel::report::page {

// Each row pairs a text colour with the background it stands on, then says where that happens. A
// text colour is repeated once for every background it meets: the link colour #0b5cad has four
// rows, for the white page, a roam's row, a trouble row and a linked row. The values are copies of
// those in kStyle, and the compiler ties nothing together: if tr.trouble td gets another
// background there, the three columns here still compile with the old #fdf0e6, so both rows naming
// it have to be edited by hand.
const TextOn kTextColours[] = {
    {"#1d232b", "#ffffff", "text, headings, the pictures' labels"},
    {"#1d232b", "#eef5fb", "a roam's row in a device's day"},
    {"#1d232b", "#fdf0e6", "a trouble row in a device's day"},
    {"#1d232b", "#fff3c4", "a linked row"},
    {"#0b5cad", "#ffffff", "links"},
    {"#0b5cad", "#eef5fb", "links in a roam's row"},
    {"#0b5cad", "#fdf0e6", "links in a trouble row"},
    {"#0b5cad", "#fff3c4", "links in a linked row"},
    {"#56606b", "#ffffff", "notes, counts, the pictures' ticks, the sort mark"},
    {"#56606b", "#fff3c4", "counts in a linked row"},
    {"#b34700", "#ffffff", "a flagged point and its badge"},
    {"#3a434d", "#ffffff", "the numbers beside the bars"},
};
// Taken here because std::size needs the array's bound, which comes from the initialiser above;
// code that sees the array only as a pointer, or through a declaration without a bound, cannot
// work it out. With the twelve rows above it is 12, and it follows by itself when a row is added
// or removed.
const std::size_t kTextColourCount = std::size(kTextColours);
// Colours that draw lines and shapes instead of letters, so they are listed without a background.
// They too repeat kStyle by hand: #d8dde3 is the rule under an h2, #c6ccd3 the one under a table's
// head, #eef0f3 the one under its cells, #e6e9ed the chart's grid and #9aa3ad its axis and
// baseline. The badge needs an entry in both tables, because its border is #d55e00 while its words
// are the darker #b34700. The second const makes the pointers themselves read-only, not just the
// characters they point to.
const char* const kLineColours[] = {
    "#d8dde3", "#c6ccd3", "#eef0f3", "#e6e9ed", "#9aa3ad",  // rules, borders, grid, axes
    "#d55e00",                                              // the badge's border, peak marks
};
// Counts strings, six as the list stands, and so depends on the commas between them: adjacent
// literals are joined by the compiler, and a comma lost between two colours would give one long
// string and a count of 5 with no error.
const std::size_t kLineColourCount = std::size(kLineColours);

// A raw literal, so CSS escapes such as \2195 reach the browser untouched; the text ends at the
// first parenthesis followed directly by a double quote, which therefore cannot occur inside.
// Order matters where selectors weigh the same: the @media block must stay below the plain
// div.narrow and table.causes rules or it would lose to them. At 1100px wide div.narrow shows and
// div.wide is hidden, at 1101px the reverse. A chart inside the hidden one measures 0 by 0, so the
// script leaves it out of data-charts-drawn. The script's day table sets the classes roam and
// trouble, and aria-sort picks the arrow.
const char* const kStyle = R"(
:root { color-scheme: light; }
body { font: 14px/1.45 "DejaVu Sans", "Segoe UI", system-ui, sans-serif; color: #1d232b;
       margin: 24px auto; max-width: 1120px; padding: 0 16px; background: #ffffff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 32px 0 4px; border-bottom: 1px solid #d8dde3; padding-bottom: 3px; }
h3 { font-size: 14px; margin: 4px 0; }
a { color: #0b5cad; }
p.summary { font-size: 15px; margin: 6px 0 14px; }
p.summary b { font-weight: 600; }
p.note, p.empty, footer { color: #56606b; font-size: 13px; margin: 2px 0 8px; }
div.problems { display: flex; flex-wrap: wrap; gap: 12px 28px; }
div.problem { flex: 1 1 300px; min-width: 0; }
div.problem ol { margin: 0; padding-left: 22px; }
div.problem li { margin: 1px 0; overflow-wrap: anywhere; }
div.problem li.far b, span.flag { color: #b34700; }
span.flag { font-size: 12px; border: 1px solid #d55e00; border-radius: 3px; padding: 0 4px;
            white-space: nowrap; }
span.counts { color: #56606b; font-size: 12.5px; }
#query { font: inherit; padding: 4px 8px; max-width: 100%; box-sizing: border-box; }
#found { margin: 8px 0; }
#found table { font-size: 12.5px; }
tr.roam td { background: #eef5fb; } tr.trouble td { background: #fdf0e6; }
svg.chart { display: block; max-width: 100%; height: auto; margin: 8px 0 12px; }
svg.chart text { font: 12px "DejaVu Sans", "Segoe UI", system-ui, sans-serif; fill: #1d232b; }
svg.chart text.tick { font-size: 11px; fill: #56606b; }
svg.chart text.value { font-size: 11px; fill: #3a434d; }
svg.chart text.mac { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 11.5px; }
svg.chart text.cell { font-size: 11px; }
svg.chart path.peak { fill: #d55e00; }
div.narrow { display: none; }
table.causes .causes { display: none; }
/* The Russian notes, long words, would push the causes' columns past the window: their counts
   go in the one cell, as in a narrow window. */
html:lang(ru) table.causes .cause { display: none; }
html:lang(ru) table.causes .causes { display: table-cell; }
@media (max-width: 1100px) {
  div.wide { display: none; } div.narrow { display: block; }
  table.causes .cause { display: none; } table.causes .causes { display: table-cell; }
  th, td { padding-right: 8px; }
}
div.scroll { overflow-x: auto; max-width: 100%; }
div.pages { font-size: 13px; color: #56606b; margin: 0 0 10px; }
div.pages button { font: inherit; margin-left: 8px; }
details.more { margin: 4px 0 10px; }
details.more summary { cursor: pointer; color: #0b5cad; font-size: 13px; }
div.pan { overflow: auto; max-width: 100%; }
div.pan svg.chart { max-width: none; }
svg.hours { vertical-align: middle; }
td:first-child { white-space: nowrap; }
tr:target td { background: #fff3c4; }
svg.chart line.grid { stroke: #e6e9ed; stroke-width: 1; }
svg.chart line.axis, svg.chart line.baseline { stroke: #9aa3ad; stroke-width: 1; }
svg.chart .mark:hover { stroke: #1d232b; stroke-width: 1; }
table { border-collapse: collapse; font-size: 12.5px; margin: 4px 0 8px; }
th, td { padding: 3px 10px 3px 0; text-align: left; border-bottom: 1px solid #eef0f3; vertical-align: top; }
th { font-weight: 600; border-bottom: 1px solid #c6ccd3; }
th button.sort { font: inherit; color: inherit; background: none; border: 0; padding: 0;
                 cursor: pointer; text-align: left; }
th button.sort:focus-visible { outline: 2px solid #0b5cad; outline-offset: 1px; }
th button.sort::after { content: " \2195"; font-size: 10px; color: #56606b; }
th[aria-sort="ascending"] button.sort::after { content: " \25B2"; color: inherit; }
th[aria-sort="descending"] button.sort::after { content: " \25BC"; color: inherit; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
)";

// Records in the page that it ran and what it drew, for whoever checks it (a headless browser in
// the tests); sorts a table by a column when its head is clicked; and finds a device: its day
// from the data block "devices", for the text in the search box or in the address's #find=...
const char* const kScript = R"(
(function () {
  var root = document.documentElement;
  // The page's words: English as written here, or from the texts block of a Russian page.
  var textBlock = document.getElementById('texts');
  var texts = textBlock ? JSON.parse(textBlock.textContent) : {};
  function t(s) { return typeof texts[s] === 'string' ? texts[s] : s; }
  // 12345 as "12 345" with a narrow no-break space, as the page writes its numbers.
  function count(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f'); }
  function noun(n, one, many) {
    var forms = texts[many];
    // A key may carry its use in brackets: 'devices (from)'.
    if (!forms || typeof forms === 'string') return (n === 1 ? one : many).replace(/ \(.*\)$/, '');
    var m = n % 100, k = m % 10;
    return forms[k === 1 && m !== 11 ? 0 : k >= 2 && k <= 4 && (m < 12 || m > 14) ? 1 : 2];
  }
  function counted(n, one, many) { return count(n) + ' ' + noun(n, one, many); }
  // A pattern's {0}, {1}... filled in.
  function fill(pattern) {
    var pieces = arguments;
    return pattern.replace(/\{(\d)\}/g, function (m, k) { return String(pieces[+k + 1]); });
  }

  var drawn = 0;
  document.querySelectorAll('svg.chart').forEach(function (svg) {
    var box = svg.getBoundingClientRect();
    svg.setAttribute('data-width', Math.round(box.width));
    svg.setAttribute('data-height', Math.round(box.height));
    svg.setAttribute('data-marks', svg.querySelectorAll('.mark').length);
    if (box.width > 0 && box.height > 0) drawn++;
  });
  var clipped = 0;
  document.querySelectorAll('svg.chart, div.problems, form').forEach(function (e) {
    if (e.closest('div.pan')) return;  // a box that scrolls its wide picture sideways
    var box = e.getBoundingClientRect();
    if (box.width > 0 && box.right > root.clientWidth + 1) clipped++;
  });
  document.querySelectorAll('div.scroll').forEach(function (e) {
    if (e.scrollWidth > e.clientWidth + 1) clipped++;
  });
  // A long table shows its rows a page at a time, with a control for the others and for all.
  var pageRows = 100;
  function showPage(table, page) {
    var rows = table.tBodies[0].rows, n = rows.length;
    if (!table.pager) return;
    var pages = Math.ceil(n / pageRows);
    table.page = page === 'all' ? 'all' : Math.max(0, Math.min(page, pages - 1));
    for (var i = 0; i < n; i++) {
      rows[i].hidden = table.page !== 'all' && Math.floor(i / pageRows) !== table.page;
    }
    var from = table.page === 'all' ? 1 : table.page * pageRows + 1;
    var to = table.page === 'all' ? n : Math.min(n, from + pageRows - 1);
    table.pager.said.textContent = fill(t('Rows {0}\u2013{1} of {2}'), count(from), count(to),
                                        count(n));
    table.pager.previous.disabled = table.page === 'all' || table.page === 0;
    table.pager.next.disabled = table.page === 'all' || table.page === pages - 1;
    table.pager.all.disabled = table.page === 'all';
  }
  function button(text, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    if (table.tBodies[0].rows.length <= pageRows) return;
    var box = document.createElement('div');
    box.className = 'pages';
    table.pager = {said: document.createElement('span')};
    table.pager.previous = button(t('Previous'), function () { showPage(table, table.page - 1); });
    table.pager.next = button(t('Next'), function () { showPage(table, table.page + 1); });
    table.pager.all = button(t('Show all'), function () { showPage(table, 'all'); });
    [table.pager.said, table.pager.previous, table.pager.next, table.pager.all].forEach(
        function (e) { box.appendChild(e); });
    table.parentNode.parentNode.insertBefore(box, table.parentNode.nextSibling);
    showPage(table, 0);
  });
  // A link to a row on another page turns to that page.
  function reveal(id) {
    var row = id ? document.getElementById(id) : null;
    if (!row || !row.hidden) return;
    var table = row.closest('table');
    var index = Array.prototype.indexOf.call(table.tBodies[0].rows, row);
    showPage(table, Math.floor(index / pageRows));
    row.scrollIntoView();
  }
  // A column's head is a button: a click or the keyboard sorts by it, numbers most first at the
  // first press, words from A; pressed again, the other way. aria-sort says which way it is.
  document.querySelectorAll('table.sortable').forEach(function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, column) {
      var button = th.querySelector('button.sort');
      if (!button) return;
      button.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        var numbers = rows.length > 0 && rows[0].cells[column] &&
                      rows[0].cells[column].getAttribute('data-v') !== null;
        var now = th.getAttribute('aria-sort');
        var up = now ? now !== 'ascending' : !numbers;
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute('aria-sort'); });
        th.setAttribute('aria-sort', up ? 'ascending' : 'descending');
        rows.sort(function (a, b) {
          var x = a.cells[column], y = b.cells[column];
          var vx = x.getAttribute('data-v'), vy = y.getAttribute('data-v');
          var c = vx !== null && vy !== null ? Number(vx) - Number(vy)
                                             : x.textContent.localeCompare(y.textContent);
          return up ? c : -c;
        });
        rows.forEach(function (r) { body.appendChild(r); });
        showPage(table, table.page === 'all' ? 'all' : 0);
      });
    });
  });

  var block = document.getElementById('devices');
  var data = block ? JSON.parse(block.textContent) : null;
  var query = document.getElementById('query');
  var found = document.getElementById('found');
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }
  function plain(s) { return s.toLowerCase().replace(/[^0-9a-z\u0400-\u04ff]/g, ''); }
  function when(t) { return new Date(t * 1000).toISOString().slice(0, 19).replace('T', ' '); }
  // A device: [mac, events, roams, points, plain events, plain ones left out, others left out,
  // [time since the one before, point, flags, cause or origin, ...]]; the totals count all its
  // events, the list holds those the page kept.
  function day(d) {
    var events = d[7], at = data.start, rows = [];
    // Four numbers an event; five, the signal last, where the lines carried signals.
    var width = data.width || 4;
    for (var i = 0; i < events.length; i += width) {
      at += events[i];
      var point = events[i + 1], flags = events[i + 2], other = events[i + 3];
      var signal = width > 4 ? events[i + 4] : 1;
      var what, note = [];
      if (flags & 1) {
        what = t('disconnected from');
        if (data.causes[other]) note.push(data.causes[other]);
        if (flags & 8) note.push(t('after a move: the old point\'s logoff'));
        if (flags & 16) note.push(t('trouble'));
        if (flags & 32) note.push(t('sticky: connected elsewhere only after the signal broke'));
      } else {
        what = t('connected to');
        if (flags & 2) {
          note.push(fill(t('roam from {0}'), data.points[other]));
          if (flags & 4) note.push(t('ping-pong'));
        }
      }
      if (flags & 64) note.push(t('band change'));
      if (signal < 1) note.push(fill(t('{0} dBm'), signal) + (flags & 128 ? t(', weak') : ''));
      rows.push([when(at), what, data.points[point], note.join(' \u00b7 '), flags]);
    }
    var box = el('div');
    var mac = el('h3', d[0]);
    box.appendChild(mac);
    var said = counted(d[1], 'event', 'events') + ', ' + counted(d[2], 'roam', 'roams') + ', ' +
               counted(d[3], 'point', 'points');
    if (d[5] > 0) {
      said += '; ' + fill(t('{0} of {1} left out'), counted(d[5], 'plain event', 'plain events'),
                          count(d[4]));
    }
    if (d[6] > 0) {
      said += '; ' + fill(t('{0} of {1} roams and trouble or late disconnects left out'),
                          count(d[6]), count(d[1] - d[4]));
    }
    box.appendChild(el('p', said, 'note'));
    var table = el('table'), head = el('tr');
    ['Time', 'Event', 'Point', 'Notes'].forEach(function (h) {
      head.appendChild(el('th', t(h)));
    });
    table.appendChild(head);
    rows.forEach(function (r) {
      var tr = el('tr', undefined, r[4] & 2 ? 'roam' : r[4] & 16 ? 'trouble' : '');
      for (var k = 0; k < 4; k++) tr.appendChild(el('td', r[k]));
      table.appendChild(tr);
    });
    var scroll = el('div', undefined, 'scroll long');
    scroll.appendChild(table);
    box.appendChild(scroll);
    return box;
  }
  function find(text) {
    found.textContent = '';
    var q = plain(text);
    if (!data || q.length === 0) { root.setAttribute('data-found', ''); return; }
    var devices = data.devices.filter(function (d) { return plain(d[0]).indexOf(q) >= 0; });
    var exact = devices.filter(function (d) { return plain(d[0]) === q; });
    if (exact.length === 1) devices = exact;
    var points = [];
    data.points.forEach(function (name, i) { if (plain(name).indexOf(q) >= 0) points.push(i); });
    if (devices.length === 1) {
      found.appendChild(day(devices[0]));
    } else if (devices.length > 1) {
      var p = el('p', fill(t('{0} match: '), counted(devices.length, 'device', 'devices')));
      devices.slice(0, 40).forEach(function (d, i) {
        var a = el('a', d[0]);
        a.href = '#find=' + encodeURIComponent(d[0]);
        if (i) p.appendChild(document.createTextNode(', '));
        p.appendChild(a);
      });
      if (devices.length > 40) p.appendChild(document.createTextNode(', \u2026'));
      found.appendChild(p);
    }
    points.slice(0, 20).forEach(function (i) {
      var visitors = data.visitors[i];
      var p = el('p');
      var a = el('a', data.points[i]);
      a.href = '#point-' + i;
      p.appendChild(a);
      p.appendChild(document.createTextNode(
          fill(t(': a point; {0} had events there.'),
               counted(visitors, 'device', 'devices (from)'))));
      found.appendChild(p);
    });
    if (devices.length === 0 && points.length === 0) {
      found.appendChild(
          el('p', fill(t('No device or point matches \u201c{0}\u201d.'), text), 'empty'));
    }
    root.setAttribute('data-found', devices.length === 1 ? devices[0][0] : devices.length);
  }
  function fromAddress() {
    var m = /^#find=(.*)$/.exec(location.hash);
    if (!m) reveal(decodeURIComponent(location.hash.slice(1)));
    if (m && query) {
      query.value = decodeURIComponent(m[1]);
      find(query.value);
      document.getElementById('find').scrollIntoView();
    }
  }
  if (query) {
    query.addEventListener('input', function () { find(query.value); });
    document.getElementById('finder').addEventListener('submit', function (e) {
      e.preventDefault();
      find(query.value);
    });
    window.addEventListener('hashchange', fromAddress);
    fromAddress();
  }

  root.setAttribute('data-charts-drawn', drawn);
  root.setAttribute('data-clipped', clipped);
  root.setAttribute('data-page-height', Math.ceil(root.scrollHeight));
  // From the start of the page's loading to here: read, laid out, and its script run.
  root.setAttribute('data-ready-ms', Math.round(performance.now()));
  root.setAttribute('data-state', 'ready');
})();
)";

// Before anything else: a script error anywhere is written into the page.
const char* const kErrorRecorder = R"(
window.addEventListener('error', function (e) {
  var root = document.documentElement;
  root.setAttribute('data-script-errors',
                    (root.getAttribute('data-script-errors') || '') + (e.message || 'error') + '\n');
});
)";

}  // namespace vestrel::report::page
