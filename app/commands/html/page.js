// The catalog page: the volumes in a table and a chart, and the records searched, sorted and
// shown a page of rows at a time. Everything comes from the JSON of #catalog; every text is
// put in as text, never as markup.
'use strict';
(function () {
  const PAGE_ROWS = 200;
  // The data read once and its element taken out, so its text is not kept twice.
  const data = document.getElementById('catalog');
  const catalog = JSON.parse(data.textContent);
  data.remove();

  // A table of the JSON as its rows and each field's place in a row.
  function table(json) {
    const at = {};
    json.fields.forEach((name, i) => { at[name] = i; });
    return { at, rows: json.entries };
  }
  const volumes = table(catalog.volumes);
  const records = table(catalog.records);
  const LABEL = records.at.label, NAME = records.at.name, SIZE = records.at.size;
  const DATE = records.at.date, COMMENT = records.at.comment;

  // Case folded as zebdex find folds it: a-z, and the letters of code page 437 that it has in
  // both cases (ä å æ ç é ñ ö ü); every other character is only itself. The text is upper-
  // cased a run at a time between the characters that would change and must not (ß, σ, á).
  const KEPT = /((?![a-z\u00e4\u00e5\u00e6\u00e7\u00e9\u00f1\u00f6\u00fc])\p{Changes_When_Uppercased})/u;
  function fold(text) {
    const parts = text.split(KEPT);  // a kept character at each odd place
    for (let i = 0; i < parts.length; i += 2) parts[i] = parts[i].toUpperCase();
    return parts.join('');
  }

  // A size text's bytes, units of 1000 counted out ("12000K" is 12 000 000).
  function magnitude(size) {
    const unit = 'KMGTPE'.indexOf(size.slice(-1));
    const value = Number(unit < 0 ? size : size.slice(0, -1)) || 0;
    return value * Math.pow(1000, unit + 1);
  }

  // ---- volumes ----

  function cell(row, text, className) {
    const td = row.insertCell();
    td.textContent = text;
    if (className) td.className = className;
    return td;
  }

  function showVolumes() {
    const at = volumes.at;
    const body = document.createDocumentFragment();
    for (const v of volumes.rows) {
      const row = document.createElement('tr');
      body.append(row);
      cell(row, v[at.label]);
      cell(row, String(v[at.records]), 'number');
      const scaled = v[at.scaled] > 0 ? ' + ' + v[at.scaled] + ' sized in K or M' : '';
      cell(row, v[at.bytes] + scaled, 'number');
      cell(row, v[at.free], 'number');
    }
    document.querySelector('#volumes tbody').append(body);
    showChart();
  }

  // Horizontal bars, largest volume first: its bytes, then its free space beside them.
  function showChart() {
    const at = volumes.at;
    const chart = document.getElementById('chart');
    const make = (name, attributes, text) => {
      const element = document.createElementNS(chart.namespaceURI, name);
      for (const key in attributes) element.setAttribute(key, attributes[key]);
      if (text !== undefined) element.textContent = text;
      return element;
    };
    const bars = volumes.rows.map((v) => ({
      label: v[at.label], bytes: v[at.bytes], free: v[at.free] ? magnitude(v[at.free]) : 0,
    }));
    bars.sort((a, b) => b.bytes - a.bytes);
    const ROW = 16, LABELS = 100, WIDTH = 420, TEXT = 260;
    const largest = bars.reduce((most, b) => Math.max(most, b.bytes + b.free), 1);
    chart.setAttribute('width', LABELS + WIDTH + TEXT);
    chart.setAttribute('height', Math.max(1, bars.length) * ROW);
    const parts = document.createDocumentFragment();
    bars.forEach((bar, i) => {
      const y = i * ROW;
      const used = (bar.bytes / largest) * WIDTH, free = (bar.free / largest) * WIDTH;
      parts.append(
        make('text', { x: 0, y: y + 12, class: 'label' }, bar.label),
        make('rect', { x: LABELS, y: y + 2, width: used, height: ROW - 4, class: 'used' }),
        make('rect', { x: LABELS + used, y: y + 2, width: free, height: ROW - 4, class: 'free' }),
        make('text', { x: LABELS + WIDTH + 6, y: y + 12 }, bar.label + ': ' + bar.bytes + ' bytes, ' + bar.free + ' free'));
    });
    chart.append(parts);
  }

  // ---- records ----

  // What a search looks in, made once: the names and the comments folded, each field's texts
  // joined in one text with a line end after each (no catalog text holds one), and where
  // each record's text starts in it; each record's volume, and the volumes' labels folded.
  let index = null;
  function searchIndex() {
    if (index) return index;
    const joined = (column) => {
      const starts = new Int32Array(records.rows.length + 1);
      const texts = records.rows.map((r, i) => {
        starts[i + 1] = starts[i] + r[column].length + 1;
        return r[column];
      });
      return { text: fold(texts.join('\n') + '\n'), starts };
    };
    const volumeOf = new Map();
    const labels = [];
    const volume = Int32Array.from(records.rows, (r) => {
      if (!volumeOf.has(r[LABEL])) volumeOf.set(r[LABEL], labels.push(fold(r[LABEL])) - 1);
      return volumeOf.get(r[LABEL]);
    });
    index = { name: joined(NAME), comment: joined(COMMENT), labels, volume };
    return index;
  }

  // The records (in order) whose text in a joined field holds the text; the first record
  // found is the last before the hit's place, and the search goes on at the next record.
  function holding(field, wanted) {
    const found = [];
    const starts = field.starts;
    for (let at = field.text.indexOf(wanted); at >= 0; ) {
      let low = 0, high = starts.length - 1;  // starts[low] <= at < starts[high]
      while (high - low > 1) {
        const middle = (low + high) >>> 1;
        if (starts[middle] <= at) low = middle;
        else high = middle;
      }
      found.push(low);
      at = field.text.indexOf(wanted, starts[low + 1]);
    }
    return Int32Array.from(found);
  }

  // The numbers found in either list, in order, each once.
  function merged(a, b) {
    const out = new Int32Array(a.length + b.length);
    let i = 0, j = 0, n = 0;
    while (i < a.length || j < b.length) {
      const next = j >= b.length || (i < a.length && a[i] <= b[j]) ? a[i++] : b[j++];
      if (n === 0 || out[n - 1] !== next) out[n++] = next;
    }
    return out.subarray(0, n);
  }

  // The numbers of the records whose fields of the mode hold the text.
  function search(text, mode) {
    const count = records.rows.length;
    const wanted = fold(text);
    if (wanted === '') return Int32Array.from({ length: count }, (_, i) => i);
    if (wanted.includes('\n')) return new Int32Array(0);
    const f = searchIndex();
    if (mode === 'label') {
      const holds = Uint8Array.from(f.labels, (label) => (label.includes(wanted) ? 1 : 0));
      const found = new Int32Array(count);
      let n = 0;
      for (let i = 0; i < count; i++) if (holds[f.volume[i]]) found[n++] = i;
      return found.subarray(0, n);
    }
    if (mode === 'comment') return holding(f.comment, wanted);
    const names = holding(f.name, wanted);
    return mode === 'all' ? merged(names, holding(f.comment, wanted)) : names;
  }

  const view = { found: new Int32Array(0), start: 0, key: null, descending: false };
  let sizes = null;  // each record's magnitude, made at the first sort by size

  function sortFound() {
    if (view.key === null) return;
    const column = records.at[view.key];
    const rows = records.rows;
    let compare;
    if (view.key === 'size') {
      if (!sizes) sizes = Float64Array.from(rows, (r) => magnitude(r[SIZE]));
      compare = (a, b) => sizes[a] - sizes[b] || a - b;
    } else {
      compare = (a, b) => {
        const x = rows[a][column], y = rows[b][column];
        return x < y ? -1 : x > y ? 1 : a - b;
      };
    }
    view.found.sort(view.descending ? (a, b) => compare(b, a) : compare);
  }

  function showRows() {
    const body = document.getElementById('records');
    const end = Math.min(view.start + PAGE_ROWS, view.found.length);
    const shown = [];
    for (let k = view.start; k < end; k++) {
      const r = records.rows[view.found[k]];
      const row = document.createElement('tr');
      cell(row, r[LABEL]);
      cell(row, r[NAME]);
      cell(row, r[SIZE], 'number');
      cell(row, r[DATE]);
      cell(row, r[COMMENT]);
      shown.push(row);
    }
    body.replaceChildren(...shown);
    document.getElementById('shown').textContent =
      view.found.length === 0 ? '' : 'rows ' + (view.start + 1) + '\u2013' + end;
    document.getElementById('previous').disabled = view.start === 0;
    document.getElementById('next').disabled = end >= view.found.length;
  }

  const input = document.getElementById('find');
  const mode = document.getElementById('in');
  const count = document.getElementById('count');

  function runSearch() {
    const began = performance.now();
    view.found = search(input.value, mode.value);
    sortFound();
    const ms = performance.now() - began;
    view.start = 0;
    const total = records.rows.length;
    count.textContent = view.found.length + (input.value === '' ? ' records' : ' of ' + total + ' records found');
    count.dataset.ms = ms.toFixed(1);
    showRows();
  }

  // ---- the search in the address: #find=TEXT&in=MODE ----

  function searchOfAddress() {
    const params = new URLSearchParams(location.hash.slice(1));
    input.value = params.get('find') || '';
    const wanted = params.get('in');
    if (wanted && [...mode.options].some((o) => o.value === wanted)) mode.value = wanted;
  }

  function addressOfSearch() {
    return '#find=' + encodeURIComponent(input.value) + '&in=' + mode.value;
  }

  let pending = 0;
  function searchAsTyped() {
    clearTimeout(pending);
    pending = setTimeout(() => {
      runSearch();
      const hash = addressOfSearch();
      if (location.hash !== hash) history.replaceState(null, '', hash);
    }, 80);
  }

  input.addEventListener('input', searchAsTyped);
  mode.addEventListener('change', searchAsTyped);
  document.getElementById('search').addEventListener('submit', (e) => e.preventDefault());
  window.addEventListener('hashchange', () => { searchOfAddress(); runSearch(); });
  document.getElementById('previous').addEventListener('click', () => {
    view.start = Math.max(0, view.start - PAGE_ROWS);
    showRows();
  });
  document.getElementById('next').addEventListener('click', () => {
    if (view.start + PAGE_ROWS < view.found.length) view.start += PAGE_ROWS;
    showRows();
  });
  for (const th of document.querySelectorAll('#list th')) {
    th.addEventListener('click', () => {
      view.descending = view.key === th.dataset.key && !view.descending;
      view.key = th.dataset.key;
      for (const other of document.querySelectorAll('#list th')) other.removeAttribute('aria-sort');
      th.setAttribute('aria-sort', view.descending ? 'descending' : 'ascending');
      sortFound();
      view.start = 0;
      showRows();
    });
  }

  document.getElementById('summary').textContent =
    records.rows.length + ' records on ' + volumes.rows.length + ' volumes';
  // A search from the address makes the index first; the page opened without one shows its
  // rows, then makes the index while the user reads, so the first search is quick.
  searchOfAddress();
  if (input.value !== '') searchIndex();
  runSearch();
  // When the first rows stood, in milliseconds from the page's opening: for benchmarks.
  document.getElementById('records').dataset.shownMs = performance.now().toFixed(0);
  // The volumes after the rows are on the screen, then the index.
  setTimeout(() => {
    showVolumes();
    setTimeout(searchIndex, 0);
  }, 0);
})();
