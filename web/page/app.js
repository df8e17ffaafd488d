// The receiver's page: the state the program pushes over one WebSocket,
// shown as it comes, and the controls sent back on the same socket. No
// other network use: no polling (the state comes when it changes), nothing
// from elsewhere. Every text from the program goes into the page as text.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const MODES = { nfm: 'NFM', wfm: 'WFM', am: 'AM' };
  const LINKS = { searching: 'searching for the receiver', connected: 'receiver connected', lost: 'link lost' };
  const NAMES = {
    tune: 'tune', step: 'step', mode: 'mode', volume: 'volume', squelch: 'squelch', levels: 'levels',
    relay: 'relay', speaker: 'speaker', decoder: 'decoder', scan: 'scan', search: 'search',
    lockout: 'lock out', channel: 'channel',
  };
  const CHANNEL_ROWS = 50;

  let state = {};
  let socket = null;
  let retryMs = 1000;
  let nextId = 1;
  let channelsFrom = 0;
  let channelsTotal = 0;

  // ---- Connection ----

  function connection(text, kind) {
    const c = $('connection');
    c.textContent = text;
    c.className = 'badge' + (kind ? ' ' + kind : '');
  }

  function later() {
    connection('disconnected: trying again in ' + Math.round(retryMs / 1000) + ' s', 'bad');
    setTimeout(begin, retryMs);
    retryMs = Math.min(retryMs * 2, 10000);
  }

  // Whether the browser may open the socket (204) or has to log in (401).
  async function begin() {
    connection('connecting');
    let answer;
    try {
      answer = await fetch('/session', { cache: 'no-store', credentials: 'same-origin' });
    } catch (e) {
      later();
      return;
    }
    if (answer.status === 401) {
      showLogin();
    } else if (answer.status === 204) {
      openSocket();
    } else {
      later();
    }
  }

  function openSocket() {
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
    socket = new WebSocket(url, 'quorvix.v1');
    socket.onopen = () => {
      retryMs = 1000;
      connection('connected', 'ok');
      $('login').hidden = true;
      $('panel').hidden = false;
      requestChannels(channelsFrom);
    };
    socket.onmessage = (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      take(message);
    };
    socket.onclose = () => {
      socket = null;
      later();
    };
  }

  function send(command) {
    if (!socket || socket.readyState !== WebSocket.OPEN) {
      reply('error', 'not connected to the receiver\'s program');
      return;
    }
    command.id = nextId++;
    socket.send(JSON.stringify(command));
  }

  // ---- Login ----

  function showLogin() {
    connection('login needed', 'bad');
    $('panel').hidden = true;
    $('login').hidden = false;
    $('password').focus();
  }

  async function login(event) {
    event.preventDefault();
    const message = $('login-message');
    message.textContent = '';
    let answer;
    try {
      answer = await fetch('/login', {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: 'password=' + encodeURIComponent($('password').value),
      });
    } catch (e) {
      message.textContent = 'the program does not answer';
      return;
    }
    if (answer.status === 204) {
      $('password').value = '';
      $('login').hidden = true;
      begin();
    } else if (answer.status === 403) {
      message.textContent = 'wrong password';
    } else if (answer.status === 429) {
      message.textContent = 'too many tries: wait a second and try again';
    } else {
      message.textContent = 'login refused (' + answer.status + ')';
    }
  }

  // ---- Messages from the program ----

  function take(m) {
    switch (m.type) {
      case 'state':
        state = {};
        merge(m);
        break;
      case 'update':
        merge(m);
        break;
      case 'done':
        reply('done', (NAMES[m.cmd] || m.cmd) + ': done');
        // A lockout changes the list's marks: its page again.
        if (m.cmd === 'lockout') requestChannels(channelsFrom);
        return;
      case 'refused':
        reply('refused', m.message);
        return;
      case 'error':
        reply('error', m.message);
        return;
      case 'channels':
        showChannels(m);
        return;
      default:
        return;
    }
    render();
  }

  // An update holds the fields that changed; the sweep's points from "at"
  // on, unless it starts a new range.
  function merge(m) {
    for (const key of Object.keys(m)) {
      if (key === 'type') continue;
      if (key === 'sweep' && m.sweep && !('low_hz' in m.sweep) && state.sweep) {
        const levels = state.sweep.levels;
        m.sweep.levels.forEach((v, i) => { levels[m.sweep.at + i] = v; });
      } else {
        state[key] = m[key];
      }
    }
  }

  // A refusal or an error says so in words, not by its colour alone.
  function reply(kind, text) {
    const r = $('reply');
    r.className = 'reply ' + kind;
    r.textContent = (kind === 'refused' ? 'Refused: ' : kind === 'error' ? 'Error: ' : '') + text;
  }

  // ---- Showing the state ----

  function text(id, value) {
    $(id).textContent = value === null || value === undefined || value === '' ? '\u2014' : String(value);
  }

  function mhz(hz) {
    return hz ? (hz / 1e6).toFixed(4) : '\u2014';
  }

  function onOff(v) {
    return v === undefined ? '\u2014' : v ? 'on' : 'off';
  }

  function render() {
    const s = state;
    const link = $('link');
    link.textContent = LINKS[s.link] || '\u2014';
    link.className = 'badge' + (s.link === 'connected' ? ' ok' : s.link === 'lost' ? ' bad' : '');
    text('hz', mhz(s.hz));
    text('mode', MODES[s.mode]);
    for (const b of document.querySelectorAll('#mode-buttons button')) b.classList.toggle('on', b.dataset.mode === s.mode);
    text('signal', s.signal_dbm === null || s.signal_dbm === undefined ? null : s.signal_dbm + ' dBm');
    const level = s.signal_dbm === null || s.signal_dbm === undefined ? 0 : (s.signal_dbm + 130) / 100;
    $('meter-bar').style.width = Math.max(0, Math.min(1, level)) * 100 + '%';
    text('squelch-state', s.squelch_open === undefined ? null : s.squelch_open ? 'open' : 'closed');
    showLevel('volume', s.volume);
    showLevel('squelch', s.squelch);
    text('levels', s.levels === 'remote' ? 'this program' : s.levels === 'local' ? 'the front panel' : null);
    $('levels-toggle').textContent = s.levels === 'remote' ? 'give back to the front panel' : 'take over';
    text('ctcss', s.ctcss);
    text('dcs', s.dcs);
    text('ltr', s.ltr ? [s.ltr.area, s.ltr.goto, s.ltr.home, s.ltr.id, s.ltr.free].join(' ') : null);
    text('dtmf', s.dtmf);
    text('decoder', s.decoder ? s.decoder.toUpperCase() : null);
    text('relay', s.relay === undefined ? null : s.relay ? 'closed' : 'open');
    text('speaker', onOff(s.speaker));
    text('receiver-scan', onOff(s.receiver_scan));
    const scan = s.scan || {};
    text('scan-state', scan.state);
    text('scan-channel', scan.channel);
    $('scan-name').textContent = scan.name || '';
    $('scan-toggle').textContent = scan.state === 'scan' ? 'stop scan' : 'start scan';
    $('search-toggle').textContent = scan.state === 'search' ? 'stop search' : 'start search';
    text('command-set', s.command_set === 'kt418' ? 'KT418' : s.command_set === 'native' ? 'native' : null);
    text('firmware', s.firmware);
    $('notice').textContent = s.notice || '';
    showTransmissions(s.transmissions || []);
    showHits(s.hits || []);
    showSweep(s.sweep);
  }

  function showLevel(name, value) {
    text(name, value);
    const input = $(name + '-input');
    if (document.activeElement !== input && value !== undefined) input.value = value;
  }

  function cell(row, value) {
    const td = document.createElement('td');
    td.textContent = value === null || value === undefined ? '' : String(value);
    row.appendChild(td);
    return td;
  }

  function fill(tableId, items, columns) {
    const body = $(tableId).tBodies[0];
    body.replaceChildren();
    for (const item of items) {
      const row = document.createElement('tr');
      for (const column of columns) cell(row, column(item));
      body.appendChild(row);
    }
  }

  function clock(ms) {
    return ms ? new Date(ms).toLocaleTimeString() : '';
  }

  function showTransmissions(list) {
    fill('transmissions', list, [
      (t) => clock(t.time_ms), (t) => mhz(t.hz), (t) => MODES[t.mode], (t) => (t.seconds === null ? 'on air' : t.seconds),
      (t) => t.signal_dbm, (t) => [t.ctcss, t.dcs, t.ltr_id && 'LTR ' + t.ltr_id, t.dtmf && 'DTMF ' + t.dtmf].filter(Boolean).join(' '),
    ]);
  }

  function showHits(list) {
    fill('hits', list, [
      (h) => mhz(h.hz), (h) => h.name, (h) => h.hits, (h) => h.airtime_s, (h) => clock(h.last_ms), (h) => h.peak_dbm,
    ]);
  }

  // The band scope: each point a bar from the floor to its level.
  function showSweep(sweep) {
    $('scope').hidden = !sweep;
    if (!sweep) return;
    const canvas = $('chart');
    const g = canvas.getContext('2d');
    const w = canvas.width;
    const h = canvas.height;
    const top = -20;
    const floor = -130;
    g.clearRect(0, 0, w, h);
    g.fillStyle = '#4fb3ff';
    const n = sweep.levels.length || 1;
    const bar = w / n;
    sweep.levels.forEach((v, i) => {
      if (v === null) return;
      const y = h * (top - Math.max(floor, Math.min(top, v))) / (top - floor);
      g.fillRect(i * bar, y, Math.max(1, bar - 0.5), h - y);
    });
    const high = sweep.low_hz + sweep.step_hz * Math.max(0, sweep.points - 1);
    $('scope-range').textContent = mhz(sweep.low_hz) + ' to ' + mhz(high) + ' MHz';
  }

  // ---- The channel list ----

  function requestChannels(from) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ cmd: 'channels', from }));
  }

  function showChannels(m) {
    channelsFrom = m.from;
    channelsTotal = m.total;
    const body = $('channels').tBodies[0];
    body.replaceChildren();
    for (const c of m.rows) {
      const row = document.createElement('tr');
      cell(row, c.number);
      cell(row, c.name);
      cell(row, mhz(c.hz));
      cell(row, MODES[c.mode]);
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = c.locked_out ? 'tune (locked out)' : 'tune';
      b.addEventListener('click', () => send({ cmd: 'channel', number: c.number }));
      row.appendChild(document.createElement('td')).appendChild(b);
      body.appendChild(row);
    }
    $('channels-range').textContent = m.total
      ? (m.from + 1) + ' to ' + (m.from + m.rows.length) + ' of ' + m.total
      : 'no channel list loaded';
    $('channels-back').disabled = m.from === 0;
    $('channels-on').disabled = m.from + m.rows.length >= m.total;
  }

  // ---- Controls ----

  // "146.52" (MHz) as hertz, or null.
  function hertz(typed) {
    const t = typed.trim().replace(',', '.');
    if (!/^\d{1,4}(\.\d{0,6})?$/.test(t)) return null;
    const [whole, fraction = ''] = t.split('.');
    return Number(whole) * 1e6 + Number((fraction + '000000').slice(0, 6));
  }

  function wire() {
    $('login').addEventListener('submit', login);
    $('tune-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const hz = hertz($('tune-input').value);
      if (hz === null || hz === 0) {
        reply('error', 'type a frequency in MHz, such as 146.52');
        return;
      }
      send({ cmd: 'tune', hz });
    });
    $('step-down').addEventListener('click', () => send({ cmd: 'step', steps: -1 }));
    $('step-up').addEventListener('click', () => send({ cmd: 'step', steps: 1 }));
    for (const b of document.querySelectorAll('#mode-buttons button'))
      b.addEventListener('click', () => send({ cmd: 'mode', mode: b.dataset.mode }));
    for (const name of ['volume', 'squelch'])
      $(name + '-input').addEventListener('change', (event) => send({ cmd: name, level: Number(event.target.value) }));
    $('levels-toggle').addEventListener('click', () =>
      send({ cmd: 'levels', control: state.levels === 'remote' ? 'local' : 'remote' }));
    $('decoder-toggle').addEventListener('click', () =>
      send({ cmd: 'decoder', decoder: state.decoder === 'ltr' ? 'dcs' : 'ltr' }));
    $('relay-toggle').addEventListener('click', () => send({ cmd: 'relay', on: !state.relay }));
    $('speaker-toggle').addEventListener('click', () => send({ cmd: 'speaker', on: !state.speaker }));
    $('scan-toggle').addEventListener('click', () =>
      send({ cmd: 'scan', run: !(state.scan && state.scan.state === 'scan') }));
    $('search-toggle').addEventListener('click', () =>
      send({ cmd: 'search', run: !(state.scan && state.scan.state === 'search') }));
    $('lockout').addEventListener('click', () => send({ cmd: 'lockout' }));
    $('channels-back').addEventListener('click', () => requestChannels(Math.max(0, channelsFrom - CHANNEL_ROWS)));
    $('channels-on').addEventListener('click', () => {
      if (channelsFrom + CHANNEL_ROWS < channelsTotal) requestChannels(channelsFrom + CHANNEL_ROWS);
    });
  }

  wire();
  begin();
})();
