// The setup browser's page. Every text from the database reaches the page
// through textContent or a form value, never as markup.
"use strict";

const token = document.querySelector('meta[name="tesvora-token"]').content;
const state = { rows: [], sort: null, selected: null, readOnly: true, hotels: [] };

function byId(id) { return document.getElementById(id); }

async function call(path, body) {
  const options = { headers: { "X-Tesvora-Token": token }, credentials: "same-origin" };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = {};
  try { data = await response.json(); } catch (e) { data = { error: response.statusText }; }
  return { status: response.status, data };
}

function say(text, isError) {
  const message = byId("message");
  message.textContent = text;
  message.className = isError ? "error" : "";
}

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
}

// --- the settings table ------------------------------------------------------

function compare(a, b, column) {
  const x = a[column], y = b[column];
  if (typeof x === "boolean") return (x === y) ? 0 : (x ? -1 : 1);
  return String(x).localeCompare(String(y), undefined, { numeric: true, sensitivity: "base" });
}

function sortedRows() {
  const rows = state.rows.slice();
  if (state.sort) {
    const { column, descending } = state.sort;
    rows.sort((a, b) => (descending ? -1 : 1) * compare(a, b, column));
  }
  return rows;
}

function renderTable() {
  const body = document.querySelector("#settings-table tbody");
  const fragment = document.createDocumentFragment();
  for (const setting of sortedRows()) {
    const tr = document.createElement("tr");
    tr.dataset.key = setting.key;
    tr.tabIndex = -1;
    if (!setting.stored) tr.className = "unstored";
    if (state.selected === setting.key) tr.setAttribute("aria-selected", "true");
    cell(tr, setting.key);
    cell(tr, setting.label);
    cell(tr, setting.value);
    cell(tr, setting.perHotel ? "yes" : "no");
    cell(tr, setting.page);
    fragment.appendChild(tr);
  }
  body.replaceChildren(fragment);
  const first = body.querySelector('tr[aria-selected="true"]') || body.firstElementChild;
  if (first) first.tabIndex = 0;
  for (const th of document.querySelectorAll("#settings-table th")) {
    const sorted = state.sort && state.sort.column === th.dataset.column;
    if (sorted) th.setAttribute("aria-sort", state.sort.descending ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
  }
}

function showRows(rows, heading) {
  state.rows = rows;
  byId("table-heading").textContent = heading;
  byId("result-count").textContent = rows.length + (rows.length === 1 ? " setting" : " settings");
  renderTable();
}

async function showPage(caption) {
  const { status, data } = await call("/api/page?caption=" + encodeURIComponent(caption));
  if (status !== 200) { say(data.error, true); return; }
  showRows(data.rows, "Page " + caption);
}

async function search() {
  const started = performance.now();
  const query = new URLSearchParams({
    text: byId("search-input").value,
    key: byId("search-key").checked ? "1" : "0",
    label: byId("search-label").checked ? "1" : "0",
    value: byId("search-value").checked ? "1" : "0",
  });
  const { status, data } = await call("/api/search?" + query);
  if (status !== 200) { say(data.error, true); return; }
  showRows(data.rows, 'Search "' + byId("search-input").value + '"');
  // Read by the browser test and shown to the user.
  window.tesvoraLastSearchMs = performance.now() - started;
  window.tesvoraLastSearchServerMs = data.elapsedMs;
  byId("result-count").textContent += " (" + Math.round(window.tesvoraLastSearchMs) + " ms)";
  byId("page-list").selectedIndex = -1;
}

function rowOf(element) { return element && element.closest("#settings-table tbody tr"); }

function focusRow(tr) {
  if (!tr) return;
  for (const other of tr.parentElement.children) other.tabIndex = -1;
  tr.tabIndex = 0;
  tr.focus();
}

// --- the chosen setting ------------------------------------------------------

function editorFor(details) {
  const old = byId("value-input");
  const input = document.createElement("input");
  input.id = "value-input";
  input.setAttribute("aria-describedby", "value-error");
  switch (details.kind) {
    case "Boolean":
      input.type = "checkbox";
      input.checked = details.value === "true";
      break;
    case "Integer":
      input.type = "number";
      input.step = "1";
      input.value = details.value;
      break;
    case "Float":
      input.type = "text";
      input.inputMode = "decimal";
      input.value = details.value;
      break;
    case "Time":
      input.type = "time";
      input.value = /^\d:/.test(details.value) ? "0" + details.value : details.value;
      break;
    default:
      input.type = details.secret ? "password" : "text";
      // A secret is never sent to the page: only a new one can be typed.
      input.value = details.secret ? "" : details.value;
      if (details.secret) input.placeholder = "Type a new value";
  }
  input.disabled = !details.editable;
  old.replaceWith(input);
  byId("value-label").textContent = details.kind === "Boolean" ? "On" : "Value";
}

function editorValue() {
  const input = byId("value-input");
  return input.type === "checkbox" ? (input.checked ? "true" : "false") : input.value;
}

function fillHotels(details) {
  const select = byId("hotel-select");
  const keep = String(details.hotel);
  select.replaceChildren();
  const all = document.createElement("option");
  all.value = "0";
  all.textContent = "All hotels";
  select.appendChild(all);
  if (details.perHotel) {
    for (const hotel of state.hotels) {
      const option = document.createElement("option");
      option.value = String(hotel.customer);
      option.textContent = hotel.name + " (" + hotel.customer + ")";
      select.appendChild(option);
    }
  }
  select.value = keep;
  select.disabled = !details.perHotel || !details.editable;
}

function fillTable(id, rows, columns) {
  const body = document.querySelector("#" + id + " tbody");
  body.replaceChildren();
  for (const row of rows) {
    const tr = document.createElement("tr");
    for (const column of columns) cell(tr, row[column]);
    body.appendChild(tr);
  }
}

function showDetails(details) {
  state.details = details;
  state.base = details.value;
  window.tesvoraDetailsHotel = details.hotel; // read by the browser test
  byId("details-heading").textContent = details.key;
  byId("details-kind").textContent = details.member + " \u2013 " + details.kind +
      (details.perHotel ? ", per hotel" : "") + (details.editable ? "" : ", read-only");
  byId("value-editor").hidden = false;
  editorFor(details);
  fillHotels(details);
  byId("save-button").disabled = !details.editable;
  byId("value-error").textContent = "";
  fillTable("hotel-values", details.hotelValues, ["hotel", "value"]);
  fillTable("change-log", details.log, ["date", "user", "text", "hotel"]);
  // The table shows the value for all hotels.
  if (details.hotel === 0) {
    const shown = state.rows.find((r) => r.key.toLowerCase() === details.key.toLowerCase());
    if (shown && shown.value !== details.value) {
      shown.value = details.value;
      shown.stored = true;
      renderTable();
    }
  }
}

async function choose(key, hotel) {
  state.selected = key;
  for (const tr of document.querySelectorAll("#settings-table tbody tr")) {
    if (tr.dataset.key === key) tr.setAttribute("aria-selected", "true");
    else tr.removeAttribute("aria-selected");
  }
  const query = new URLSearchParams({ key, hotel: String(hotel || 0) });
  const { status, data } = await call("/api/setting?" + query);
  if (status !== 200) { say(data.error, true); return; }
  say("");
  showDetails(data);
}

async function save(event) {
  event.preventDefault();
  const details = state.details;
  if (!details) return;
  const hotel = Number(byId("hotel-select").value);
  const { status, data } = await call("/api/save",
      { key: details.key, hotel, value: editorValue(), base: state.base });
  window.tesvoraSaveStatus = status; // read by the browser test
  if (status === 200) {
    showDetails(data);
    say("Saved " + data.key + (hotel ? " for hotel " + hotel : " for all hotels") + ".");
    return;
  }
  byId("value-error").textContent = data.error;
  say(data.error, true);
  if (status === 409 && data.current !== undefined) {
    // The next save replaces what the other person stored, knowingly.
    state.base = data.current;
  }
}

// --- wiring ------------------------------------------------------------------

function wire() {
  byId("page-list").addEventListener("change", (e) => {
    if (e.target.value) showPage(e.target.value);
  });
  byId("search-form").addEventListener("submit", (e) => { e.preventDefault(); search(); });
  byId("value-editor").addEventListener("submit", save);
  byId("hotel-select").addEventListener("change", (e) => {
    if (state.details) choose(state.details.key, Number(e.target.value));
  });
  for (const th of document.querySelectorAll("#settings-table th")) {
    th.querySelector("button").addEventListener("click", () => {
      const column = th.dataset.column;
      const descending = !!state.sort && state.sort.column === column && !state.sort.descending;
      state.sort = { column, descending };
      renderTable();
    });
  }
  const body = document.querySelector("#settings-table tbody");
  body.addEventListener("click", (e) => {
    const tr = rowOf(e.target);
    if (tr) { focusRow(tr); choose(tr.dataset.key, 0); }
  });
  body.addEventListener("keydown", (e) => {
    const tr = rowOf(e.target);
    if (!tr) return;
    if (e.key === "ArrowDown") { e.preventDefault(); focusRow(tr.nextElementSibling); }
    else if (e.key === "ArrowUp") { e.preventDefault(); focusRow(tr.previousElementSibling); }
    else if (e.key === "Enter" || e.key === " ") { e.preventDefault(); choose(tr.dataset.key, 0); }
  });
}

async function start() {
  wire();
  const { status, data } = await call("/api/start");
  if (status !== 200) { say(data.error, true); return; }
  state.readOnly = data.readOnly;
  state.hotels = data.hotels;
  byId("session").textContent = data.readOnly ? "Read-only: nothing can be changed"
                                              : "Changes are logged as user " + data.user;
  const list = byId("page-list");
  for (const caption of data.pages) {
    const option = document.createElement("option");
    option.value = caption;
    option.textContent = caption;
    list.appendChild(option);
  }
  document.body.dataset.ready = "true";
}

start();
