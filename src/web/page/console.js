// The web console's page: the window's panes over the server's console messages. Every change
// arrives as a message on the WebSocket /console; every button sends a line command.
'use strict';

const TABLES = [
  { stem: '菜品类别表', grid: '菜类' }, { stem: '菜品表', grid: '菜品' },
  { stem: '菜品套餐表', grid: '套餐' }, { stem: '菜品套餐内容表', grid: '套菜' },
  { stem: '推荐菜品表', grid: '推荐' }, { stem: '推荐菜品内容表', grid: '推菜' },
  { stem: '退菜理由表', grid: '退菜理由' }, { stem: '客户要求表', grid: '客户要求' },
];
const STATES = {
  queued: { word: '排队', description: '排队等待发送' },
  sending: { word: '发送', description: '正在发送' },
  sent: { word: '已发', description: '全部发送成功' },
  failed: { word: '失败', description: '发送失败' },
};
const ACTIVITY_KEPT = 500;

const $ = (id) => document.getElementById(id);
const state = { socket: null, nextId: 1, pending: new Map(), failed: new Set(), retry: 0, leaving: false };

function element(tag, text, attributes) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes || {})) node.setAttribute(name, value);
  return node;
}

function pdaText(number) {
  return String(Math.abs(number)).padStart(3, '0').slice(-3);
}

// --- login ---------------------------------------------------------------------------------

function showLogin(message) {
  closeSocket();
  $('console').hidden = true;
  $('login').hidden = false;
  $('login-error').textContent = message || '';
  $('password').focus();
}

async function login(event) {
  event.preventDefault();
  const body = new URLSearchParams({ password: $('password').value });
  $('password').value = '';
  let answer;
  try {
    answer = await fetch('login', { method: 'POST', body, credentials: 'same-origin' });
  } catch (error) {
    $('login-error').textContent = '无法连接服务器';
    return;
  }
  if (answer.status === 204) {
    $('login-error').textContent = '';
    connect();
  } else if (answer.status === 429) {
    $('login-error').textContent = '密码错误次数太多，请一分钟后再试';
  } else {
    $('login-error').textContent = '密码错误';
  }
}

async function logout() {
  state.leaving = true;
  try {
    await fetch('logout', { method: 'POST', credentials: 'same-origin' });
  } catch (error) {
    // The session ends with the server anyway.
  }
  showLogin('已退出');
}

// --- connection ----------------------------------------------------------------------------

function closeSocket() {
  if (state.socket) {
    state.socket.onclose = null;
    state.socket.close();
    state.socket = null;
  }
}

function connect() {
  closeSocket();
  state.leaving = false;
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(scheme + '//' + location.host + '/console');
  state.socket = socket;
  let opened = false;
  socket.onopen = () => {
    opened = true;
    state.retry = 0;
  };
  socket.onmessage = (event) => receive(JSON.parse(event.data));
  socket.onclose = () => {
    state.socket = null;
    if (state.leaving) return;
    if (opened) setConnection('lost');
    reconnect();
  };
}

// Whether a refused connection means "log in": /console without a WebSocket answers 401 then.
async function reconnect() {
  let status = 0;
  try {
    status = (await fetch('console', { credentials: 'same-origin' })).status;
  } catch (error) {
    status = 0;
  }
  if (status === 401) {
    showLogin($('console').hidden ? '' : '会话已结束，请重新登录');
    return;
  }
  if (status === 403) {
    showLogin('服务器拒绝了连接');
    return;
  }
  setConnection('lost');
  state.retry = Math.min(state.retry + 1, 5);
  setTimeout(connect, state.retry * 1000);
}

function setConnection(how) {
  const text = $('connection');
  text.classList.toggle('lost', how === 'lost');
  text.textContent = how === 'lost' ? '连接已断开，正在重新连接…' : '已连接';
}

function send(line) {
  if (!state.socket || state.socket.readyState !== WebSocket.OPEN) {
    notice('提示', '连接已断开，命令没有发出', 'warning');
    return Promise.resolve(null);
  }
  const id = state.nextId++;
  state.socket.send(JSON.stringify({ type: 'command', id, line }));
  return new Promise((resolve) => state.pending.set(id, resolve));
}

// --- messages ------------------------------------------------------------------------------

const handlers = {
  hello(message) {
    $('server').textContent = message.server;
    document.title = 'Relvano — ' + message.folder;
    $('activity').replaceChildren();
    $('grid').tBodies[0].replaceChildren();
    state.failed.clear();
    updateResend();
  },
  ready() {
    $('login').hidden = true;
    $('console').hidden = false;
    setConnection('ok');
  },
  devices(message) { showDevices(message.devices); },
  pdas(message) { showPdas(message.pdas); },
  cell(message) { showCell(message); },
  status(message) { $('status' + message.panel).textContent = message.text; },
  journal(message) {
    const waiting = $('waiting');
    waiting.textContent = '待通知: ' + message.waiting;
    waiting.title = message.waiting + '条上传通知正等待第三方程序';
    waiting.hidden = message.waiting <= 0;
  },
  activity(message) {
    const list = $('activity');
    list.append(element('li', message.line));
    while (list.children.length > ACTIVITY_KEPT) list.firstElementChild.remove();
    list.scrollTop = list.scrollHeight;
  },
  prompt(message) { notice(message.title, message.text, message.icon); },
  export(message) {
    const text = message.failed ? message.table + ' 失败'
      : message.table + ' ' + message.rows + ' 行 ' + Number(message.seconds).toFixed(1) + ' s';
    $('export-tables').append(element('li', text));
  },
  reply(message) {
    const resolve = state.pending.get(message.id);
    state.pending.delete(message.id);
    if (!message.ok && message.err.length) notice('提示', message.err.join('\n'), 'warning');
    if (resolve) resolve(message);
  },
};

function receive(message) {
  const handler = handlers[message.type];
  if (handler) handler(message);
}

function notice(title, text, icon) {
  const box = element('div', undefined, { class: 'notice ' + (icon || 'none'), role: 'alert' });
  const words = element('p');
  words.append(element('strong', title), document.createTextNode('：' + text));
  const close = element('button', '确定', { type: 'button', 'aria-label': '关闭：' + title });
  close.addEventListener('click', () => box.remove());
  box.append(words, close);
  $('notices').append(box);
}

// --- panes ---------------------------------------------------------------------------------

function showDevices(devices) {
  const body = $('device-table').tBodies[0];
  body.replaceChildren(...devices.map((device) => {
    const row = element('tr', undefined, device.stale ? { class: 'stale', title: '很久未收到数据' } : {});
    row.append(element('th', device.device, { scope: 'row' }));
    for (const value of [device.deviceType, String(device.number), device.address, device.status, device.user,
      device.lastHeard, String(device.uploads), String(device.replies)]) {
      row.append(element('td', value));
    }
    return row;
  }));
}

// The numbers of the ticked boxes of a list: PDAs ('pdas') or tables ('tables').
function tickedNumbers(list) {
  return [...$(list).querySelectorAll('input:checked')].map((box) => Number(box.value));
}

function showPdas(pdas) {
  const ticked = new Set(tickedNumbers('pdas'));
  const list = $('pdas');
  list.replaceChildren(...pdas.map((number) => {
    const item = element('li');
    const id = 'pda-' + number;
    const box = element('input', undefined, { type: 'checkbox', id, value: String(number) });
    box.checked = ticked.has(number);
    box.addEventListener('change', countPdas);
    item.append(box, element('label', pdaText(number), { for: id }));
    return item;
  }));
  countPdas();
}

function countPdas() {
  const boxes = $('pdas').querySelectorAll('input');
  const ticked = tickedNumbers('pdas').length;
  $('pda-count').textContent = '选中:' + ticked + '个';
  $('select-all').checked = boxes.length > 0 && ticked === boxes.length;
}

function gridRow(label) {
  const body = $('grid').tBodies[0];
  for (const row of body.rows) {
    if (row.dataset.label === label) return row;
  }
  const row = element('tr');
  row.dataset.label = label;
  row.append(element('th', label, { scope: 'row' }));
  for (let column = 0; column < TABLES.length; ++column) row.append(element('td'));
  body.append(row);
  return row;
}

function showCell(cell) {
  const column = TABLES.findIndex((table) => table.stem === cell.table);
  if (column < 0) return;
  const td = gridRow(cell.row).cells[column + 1];
  const look = STATES[cell.state] || STATES.queued;
  const chunks = cell.done + '/' + cell.total;
  td.textContent = look.word + ' ' + chunks;
  td.className = cell.state;
  td.title = cell.row + ' ' + cell.table + '：' + look.description + '，已发 ' + chunks + ' 块' +
    (cell.state === 'failed' ? '\n原因：' + cell.reason : '');
  const key = cell.row + '\t' + cell.table;
  if (cell.state === 'failed') state.failed.add(key); else state.failed.delete(key);
  updateResend();
}

function updateResend() {
  $('resend-button').disabled = state.failed.size === 0;
}

function showUpdateResult(queued, unchanged) {
  $('update-result').textContent = '更新：' + queued + ' 个表排队，' + unchanged + ' 个未变';
}

function buildStaticParts() {
  $('tables').replaceChildren(...TABLES.map((table, index) => {
    const item = element('li');
    const id = 'table-' + index;
    item.append(element('input', undefined, { type: 'checkbox', id, value: String(index) }),
      element('label', table.stem, { for: id }));
    return item;
  }));
  const head = $('grid').tHead.rows[0];
  head.replaceChildren(element('th', 'PDA', { scope: 'col' }),
    ...TABLES.map((table) => element('th', table.grid, { scope: 'col' })));
}

// --- buttons -------------------------------------------------------------------------------

function wire() {
  $('login-form').addEventListener('submit', login);
  $('logout').addEventListener('click', logout);
  $('select-all').addEventListener('change', () => {
    for (const box of $('pdas').querySelectorAll('input')) box.checked = $('select-all').checked;
    countPdas();
  });
  $('download-button').addEventListener('click', () => {
    const pdas = tickedNumbers('pdas');
    const tables = tickedNumbers('tables');
    if (!pdas.length || !tables.length) {
      notice('提示', pdas.length ? '请选择下载内容' : '请选择无线设备', 'information');
      return;
    }
    send('download ' + pdas.join(',') + ' ' + tables.join(','));
  });
  $('broadcast-button').addEventListener('click', () => {
    const tables = tickedNumbers('tables');
    if (!tables.length) {
      notice('提示', '请选择下载内容', 'information');
      return;
    }
    send('broadcast ' + tables.join(','));
  });
  $('resend-button').addEventListener('click', () => send('resend'));
  $('update-button').addEventListener('click', async () => {
    // Nothing ticked sends nothing, as in the window: update without PDAs would mean all of them.
    const pdas = tickedNumbers('pdas');
    if (!pdas.length) {
      showUpdateResult(0, 0);
      return;
    }
    const reply = await send('update ' + pdas.join(','));
    const sum = reply && reply.ok && /^update: (\d+) queued, (\d+) unchanged$/.exec(reply.out[reply.out.length - 1] || '');
    if (sum) showUpdateResult(sum[1], sum[2]);
  });
  $('generate-button').addEventListener('click', () => {
    $('question').hidden = false;
    $('question-yes').focus();
  });
  $('question-no').addEventListener('click', () => { $('question').hidden = true; });
  $('question-yes').addEventListener('click', async () => {
    $('question').hidden = true;
    $('generate-button').disabled = true;
    $('export-tables').replaceChildren();
    $('export-status').textContent = '正在生成…';
    const reply = await send('generate');
    $('generate-button').disabled = false;
    $('export-status').textContent = reply && reply.ok ? '生成完成' : '生成失败';
  });
}

buildStaticParts();
wire();
connect();
