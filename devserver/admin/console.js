// The vk-devserver admin console. Plain script, no framework, nothing fetched from elsewhere.
// The admin token lives only in this page's memory: it goes out in the X-Admin-Token header
// of each call and never into a URL or storage. Every value from the server reaches the page
// as text (textContent), never as markup.
'use strict';

(function () {
  let token = '';
  let accounts = [];
  let chosenUser = null;   // account id
  let chosenParcel = null; // {grade, sort, status, landOpen}
  let streamAbort = null;
  const shownLog = new Set();
  const kMaxLogItems = 300;
  const statusNames = { 0: 'closed', 3: 'ready', 4: 'growing', 5: 'half grown', 6: 'ripe' };

  const $ = (id) => document.getElementById(id);

  // An element with attributes and children; strings become text nodes.
  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attrs || {})) {
      if (name === 'class') node.className = value;
      else if (name === 'on') for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
      else node.setAttribute(name, String(value));
    }
    for (const child of children) node.append(child instanceof Node ? child : String(child));
    return node;
  }

  class ApiError extends Error {
    constructor(status, message) {
      super(message);
      this.status = status;
    }
  }

  async function api(method, name, body) {
    const options = { method, headers: { 'X-Admin-Token': token }, cache: 'no-store', credentials: 'omit' };
    if (method === 'POST') {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body || {});
    }
    const response = await fetch('/admin/api/' + name, options);
    let reply;
    try {
      reply = await response.json();
    } catch (e) {
      reply = { ok: false, error: 'HTTP ' + response.status };
    }
    if (!reply.ok) throw new ApiError(response.status, reply.error || 'HTTP ' + response.status);
    return reply.data;
  }

  function say(text, isError) {
    const message = $('message');
    message.textContent = text;
    message.className = isError ? 'error' : '';
  }

  // Runs an action of a button; a failure is shown, then everything is read again.
  async function act(what, run) {
    try {
      const result = await run();
      say(what + ': done' + (result !== undefined && result !== null ? ' ' + JSON.stringify(result) : ''));
    } catch (e) {
      say(what + ': ' + e.message, true);
    }
    await refresh();
  }

  // ---- login ----

  $('login-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const input = $('token');
    token = input.value.trim();
    input.value = '';
    try {
      await api('GET', 'accounts');
    } catch (e) {
      token = '';
      $('login-error').textContent = e.status === 401 ? 'The token was refused.' : 'The server did not answer: ' + e.message;
      return;
    }
    $('login-error').textContent = '';
    $('login').hidden = true;
    $('console').hidden = false;
    await loadFaultChoices();
    await refresh();
    watchLog();
  });

  // ---- accounts ----

  function money(value) {
    return Number(value).toFixed(2).replace(/\.00$/, '');
  }

  function drawAccounts() {
    const body = $('accounts').tBodies[0];
    body.replaceChildren();
    for (const account of accounts) {
      const row = el('tr', { 'data-user': account.id, 'data-phone': account.phone, class: account.id === chosenUser ? 'chosen' : '' },
        el('td', {}, account.id), el('td', {}, account.phone), el('td', { class: 'nickname' }, account.nickName),
        el('td', {}, account.villageLevel), el('td', { class: 'points' }, money(account.villagePoint)),
        el('td', { class: 'fertilizer' }, money(account.villageFertilizer)), el('td', { class: 'yuanbao' }, money(account.yuanBao)),
        el('td', {}, account.liveTokens),
        el('td', {}, el('button', { type: 'button', class: 'choose', on: { click: () => choose(account.id) } }, 'Farm')));
      body.append(row);
    }
  }

  function choose(userId) {
    if (chosenUser !== userId) chosenParcel = null;
    chosenUser = userId;
    const account = accounts.find((a) => a.id === userId);
    if (account) {
      $('balance-points').value = account.villagePoint;
      $('balance-fertilizer').value = account.villageFertilizer;
      $('balance-yuanbao').value = account.yuanBao;
      $('balance-level').value = account.villageLevel;
    }
    refresh();
  }

  function chosenAccount() {
    return accounts.find((a) => a.id === chosenUser);
  }

  $('create-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const body = { phone: $('create-phone').value.trim(), password: $('create-password').value };
    const nickname = $('create-nickname').value;
    if (nickname) body.nickname = nickname;
    $('create-password').value = '';
    act('create account', () => api('POST', 'accounts/create', body));
  });

  $('refresh').addEventListener('click', () => refresh());
  $('reset-farm').addEventListener('click', () => act('reset farm', () => api('POST', 'accounts/reset', { userId: chosenUser })));
  $('revoke-tokens').addEventListener('click', () =>
    act('revoke tokens', () => api('POST', 'accounts/revoke-tokens', { userId: chosenUser })));
  $('clear-throttle').addEventListener('click', () => {
    const account = chosenAccount();
    if (account) act('clear login throttle', () => api('POST', 'accounts/clear-throttle', { phone: account.phone }));
  });

  $('balances-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const body = { userId: chosenUser };
    const fields = [['villagePoint', 'balance-points'], ['villageFertilizer', 'balance-fertilizer'],
      ['yuanBao', 'balance-yuanbao'], ['villageLevel', 'balance-level']];
    for (const [name, id] of fields) {
      const text = $(id).value.trim();
      if (text !== '') body[name] = Number(text);
    }
    act('set balances', () => api('POST', 'accounts/balances', body));
  });

  // ---- lands, drawn as the game's grid: four lands of five parcels ----

  function drawLands(lands) {
    const grid = $('lands');
    grid.replaceChildren();
    for (const land of lands) {
      const open = land.status === 1;
      const parcels = el('div', { class: 'parcels' });
      for (const parcel of land.landList) {
        const chosen = chosenParcel && chosenParcel.grade === land.grade && chosenParcel.sort === parcel.sort;
        if (chosen) chosenParcel = { grade: land.grade, sort: parcel.sort, status: parcel.status, landOpen: open };
        const planted = parcel.orderNo !== '';
        const cell = el('div', {
          class: 'parcel s' + parcel.status + (chosen ? ' chosen' : ''), 'data-grade': land.grade, 'data-sort': parcel.sort,
          'data-status': parcel.status, title: planted ? 'order ' + parcel.orderNo : 'no crop',
          on: { click: () => { chosenParcel = { grade: land.grade, sort: parcel.sort, status: parcel.status, landOpen: open }; refresh(); } },
        }, el('div', {}, '#' + parcel.sort + ' ' + (planted ? parcel.name : '')),
        el('div', { class: 'status' }, statusNames[parcel.status] || String(parcel.status)),
        el('div', {}, planted ? 'fruit ' + money(parcel.fruitingAmount) : ''));
        parcels.append(cell);
      }
      grid.append(el('div', { class: 'land' + (open ? '' : ' closed'), 'data-grade': land.grade, 'data-open': open ? 1 : 0 },
        el('h3', {}, land.grade + ' ' + land.name + (open ? '' : ' (closed)')), parcels));
    }
    $('selected-parcel').textContent = chosenParcel
      ? 'land ' + chosenParcel.grade + ', parcel ' + chosenParcel.sort + ': ' + (statusNames[chosenParcel.status] || chosenParcel.status)
      : 'none chosen: click one';
  }

  function parcelBody(extra) {
    return Object.assign({ userId: chosenUser, grade: chosenParcel.grade, sort: chosenParcel.sort }, extra || {});
  }

  $('ripen-parcel').addEventListener('click', () => {
    if (chosenParcel) act('ripe now', () => api('POST', 'parcels/ripen', parcelBody()));
  });
  $('set-parcel-status').addEventListener('click', () => {
    if (chosenParcel) {
      act('set status', () => api('POST', 'parcels/status', parcelBody({ status: Number($('parcel-status').value) })));
    }
  });
  $('toggle-land').addEventListener('click', () => {
    if (chosenParcel) {
      act('land status', () => api('POST', 'lands/status',
        { userId: chosenUser, grade: chosenParcel.grade, status: chosenParcel.landOpen ? 0 : 1 }));
    }
  });
  $('advance-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const body = { seconds: Number($('advance-seconds').value) };
    if ($('advance-scope').value === 'one') body.userId = chosenUser;
    act('advance the clock', () => api('POST', 'time/advance', body));
  });

  // ---- faults ----

  async function loadFaultChoices() {
    const faults = await api('GET', 'faults');
    const endpoints = $('fault-endpoint');
    endpoints.replaceChildren(...faults.endpoints.map((e) => el('option', { value: e }, e)));
    const kinds = $('fault-kind');
    kinds.replaceChildren(...faults.kinds.map((k) => el('option', { value: k }, k)));
  }

  function drawFaults(armed) {
    const body = $('faults').tBodies[0];
    body.replaceChildren();
    for (const fault of armed) {
      body.append(el('tr', { 'data-endpoint': fault.endpoint },
        el('td', {}, fault.endpoint), el('td', { class: 'description' }, fault.description),
        el('td', {}, fault.remaining === null ? 'until cleared' : fault.remaining),
        el('td', {}, el('button', { type: 'button', on: { click: () => act('clear fault', () => api('POST', 'faults/clear', { endpoint: fault.endpoint })) } }, 'Clear'))));
    }
  }

  $('fault-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const body = { endpoint: $('fault-endpoint').value, kind: $('fault-kind').value };
    const count = $('fault-count').value.trim();
    if (count !== '') body.count = Number(count);
    if ($('fault-apply').value !== '') body.apply = $('fault-apply').value === 'yes';
    if (body.kind === 'delay') body.delayMs = Number($('fault-delay').value);
    if (body.kind === 'wrong-type' || body.kind === 'out-of-range') body.field = $('fault-field').value.trim();
    if (body.kind === 'out-of-range' && $('fault-value').value.trim() !== '') body.value = $('fault-value').value.trim();
    act('arm fault', () => api('POST', 'faults/arm', body));
  });
  $('clear-faults').addEventListener('click', () => act('clear faults', () => api('POST', 'faults/clear', {})));

  // ---- everything read again ----

  let refreshing = null;
  async function refresh() {
    if (refreshing) return refreshing;
    refreshing = (async () => {
      try {
        accounts = await api('GET', 'accounts');
        drawAccounts();
        const account = chosenAccount();
        $('farm-section').hidden = !account;
        if (account) {
          $('farm-owner').textContent = account.nickName + ' (' + account.phone + ')';
          drawLands(await api('GET', 'lands?userId=' + encodeURIComponent(account.id)));
        }
        drawFaults((await api('GET', 'faults')).armed);
      } catch (e) {
        say('refresh: ' + e.message, true);
      }
    })();
    try {
      await refreshing;
    } finally {
      refreshing = null;
    }
  }

  let refreshSoon = null;
  function refreshLater() {
    if (refreshSoon) return;
    refreshSoon = setTimeout(() => {
      refreshSoon = null;
      refresh();
    }, 300);
  }

  // ---- the live request log ----

  function replyCode(body) {
    try {
      const envelope = JSON.parse(body);
      return 'code' in envelope ? JSON.stringify(envelope.code) : 'no code';
    } catch (e) {
      return body ? 'not JSON' : '-';
    }
  }

  function addLogEntry(entry) {
    if (shownLog.has(entry.id)) return;
    shownLog.add(entry.id);
    const time = new Date(entry.timeMs).toLocaleTimeString();
    const target = entry.path + (entry.query ? '?' + entry.query : '');
    const outcome = entry.ending === 'reply' ? entry.status + ' ' + replyCode(entry.replyBody) : entry.ending;
    const summary = el('summary', {}, time + ' ' + entry.method + ' ' + target + ' → ' + outcome + ' ' + entry.ms.toFixed(1) + 'ms ');
    if (entry.fault) summary.append(el('span', { class: 'fault' }, 'fault: ' + entry.fault));
    const item = el('li', { 'data-id': entry.id, 'data-path': entry.path },
      el('details', {}, summary,
        el('div', {}, 'request #' + entry.sequence + ' on its connection'),
        el('pre', { class: 'request-body' }, entry.requestBody || '(no body)'),
        el('pre', { class: 'reply-body' }, entry.ending === 'reply' ? entry.replyBody : '(no reply: ' + entry.ending + ')')));
    const log = $('log');
    // Newest first, whatever order the history and the stream bring them in.
    let before = log.firstChild;
    while (before && Number(before.getAttribute('data-id')) > entry.id) before = before.nextSibling;
    log.insertBefore(item, before);
    while (log.childNodes.length > kMaxLogItems) log.lastChild.remove();
  }

  // Server-sent events read through fetch, so the token travels in a header, not in the URL.
  async function watchLog() {
    if (streamAbort) streamAbort.abort();
    streamAbort = new AbortController();
    const state = $('stream-state');
    try {
      const response = await fetch('/admin/api/log/stream', {
        headers: { 'X-Admin-Token': token }, cache: 'no-store', signal: streamAbort.signal,
      });
      if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
      state.textContent = 'live log: connected';
      for (const entry of await api('GET', 'log?limit=100')) addLogEntry(entry);
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let pending = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        pending += value;
        let end;
        while ((end = pending.indexOf('\n\n')) >= 0) {
          const event = pending.slice(0, end);
          pending = pending.slice(end + 2);
          const data = event.split('\n').filter((line) => line.startsWith('data: ')).map((line) => line.slice(6)).join('\n');
          if (data) {
            addLogEntry(JSON.parse(data));
            refreshLater();
          }
        }
      }
      state.textContent = 'live log: closed, reconnecting';
    } catch (e) {
      if (e.name === 'AbortError') return;
      state.textContent = 'live log: ' + e.message + ', reconnecting';
    }
    setTimeout(() => { if (token) watchLog(); }, 2000);
  }
})();
