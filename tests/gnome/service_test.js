// The extension's service outside the Shell, under GJS, with a fake Shell around it: what it
// pushes and when (only changes, at most one push per sampling period, nothing once stopped),
// which window it finds under a point, and whom it serves.
//
//   gjs service_test.js PATH/TO/service.js
// Prints one line a check and ends with code 1 when one failed.

const {GLib} = imports.gi;

const PERIOD_US = 10000;
let failures = 0;

function check(what, ok, detail = '') {
    print(`${ok ? 'ok' : 'FAIL'}: ${what}${ok || !detail ? '' : ` (${detail})`}`);
    if (!ok)
        failures++;
}

// --- A fake Shell: signals that the test fires, windows it lists, a bus that records.

class Emitter {
    constructor() {
        this.handlers = new Map();
        this.next = 1;
    }

    connect(name, handler) {
        const id = this.next++;
        this.handlers.set(id, [name, handler]);
        return id;
    }

    disconnect(id) {
        this.handlers.delete(id);
    }

    emit(name, ...args) {
        for (const [signal, handler] of [...this.handlers.values()]) {
            if (signal === name)
                handler(this, ...args);
        }
    }
}

class FakeWindow extends Emitter {
    constructor(id, frame, title, {minimized = false, workspace = 'one', xid = 0} = {}) {
        super();
        Object.assign(this, {id, frame, title, minimized, workspace, xid});
    }

    get_id() { return this.id; }
    get_title() { return this.title; }
    get_frame_rect() { return {x: this.frame[0], y: this.frame[1], width: this.frame[2], height: this.frame[3]}; }
    get_client_type() { return this.xid ? 1 : 0; }
    get_description() { return this.xid ? `0x${this.xid.toString(16)}` : 'W1'; }
    is_on_all_workspaces() { return false; }
    get_workspace() { return this.workspace; }
}

const tracker = new Emitter();
const display = new Emitter();
const workspaceManager = new Emitter();
workspaceManager.get_active_workspace = () => 'one';
const shell = {pointer: [0, 0], windows: []};
const fakeGlobal = {
    backend: {get_cursor_tracker: () => tracker},
    display,
    workspace_manager: workspaceManager,
    get_pointer: () => [...shell.pointer, 0],
    get_window_actors: () => shell.windows.map(w => ({meta_window: w, visible: true})),
};
const pushes = [];
const fakeGio = {
    DBus: {
        session: {
            // A busy Shell: every other push takes 4 ms to go out. The time recorded is
            // when it has gone, which is what the next push is measured against.
            emit_signal(destination, path, iface, name, params) {
                if (pushes.length % 2) {
                    const start = GLib.get_monotonic_time();
                    while (GLib.get_monotonic_time() - start < 4000)
                        ;
                }
                pushes.push({destination, name, state: params ? params.deepUnpack() : null,
                    time: GLib.get_monotonic_time()});
            },
        },
    },
};
const fakeMeta = {WindowClientType: {WAYLAND: 0, X11: 1}};

const [, bytes] = GLib.file_get_contents(ARGV[0]);
// eslint-disable-next-line no-new-func
const Service = new Function('Gio', 'GLib', 'Meta', 'Shell', 'Main', 'global',
    `${new TextDecoder().decode(bytes)}\nreturn Service;`)(fakeGio, GLib, fakeMeta, {}, {}, fakeGlobal);

// Runs the main loop for `ms` milliseconds.
function runFor(ms) {
    const loop = new GLib.MainLoop(null, false);
    GLib.timeout_add(GLib.PRIORITY_LOW, ms, () => {
        loop.quit();
        return GLib.SOURCE_REMOVE;
    });
    loop.run();
}

function connections() {
    return [tracker, display, workspaceManager, ...shell.windows]
        .reduce((n, emitter) => n + emitter.handlers.size, 0);
}

// --- Checks

const service = new Service(null);
service._client = ':1.42';

const near = new FakeWindow(7, [0, 0, 100, 100], '下面的窗口', {xid: 0x400007});
const far = new FakeWindow(8, [50, 50, 100, 100], '上面的窗口');
shell.windows = [near, far]; // bottom to top

// Which window lies under a point.
const cases = [
    ['the topmost of two', [60, 60], 8],
    ['only the lower one there', [10, 10], 7],
    ['no window', [500, 500], 0],
    ['the right and bottom edges are outside', [150, 150], 0],
];
for (const [what, point, id] of cases) {
    shell.pointer = point;
    check(`window under the point: ${what}`, service._state()[2] === id, `got ${service._state()[2]}`);
}
far.minimized = true;
shell.pointer = [60, 60];
check('a minimised window is not under the pointer', service._state()[2] === 7);
far.minimized = false;
far.workspace = 'two';
check('a window on another workspace is not under the pointer', service._state()[2] === 7);
far.workspace = 'one';
check('a Wayland window has no X id', service._state()[3] === 0);
shell.pointer = [10, 10];
check('an X11 window tells its X id', service._state()[3] === 0x400007);

// Sampling on: the state at once, to the client alone.
const before = connections();
shell.pointer = [10, 10];
service._startSampling();
runFor(30);
check('sampling on pushes the state at once', pushes.length === 1 &&
    pushes[0].state[4] === '下面的窗口', JSON.stringify(pushes));
check('the push goes to the client alone', pushes.every(p => p.destination === ':1.42'));

// A burst of moves is one push, with the last place.
pushes.length = 0;
for (let i = 0; i < 50; i++) {
    shell.pointer = [20 + i, 20];
    tracker.emit('position-invalidated');
}
runFor(30);
check('a burst of moves is one push', pushes.length === 1, `${pushes.length} pushes`);
check('the push tells the last place', pushes.length && pushes[0].state[0] === 69);

// Moves every millisecond: at most one push a period, the last place always told.
pushes.length = 0;
const start = GLib.get_monotonic_time();
let x = 0;
const mover = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 1, () => {
    shell.pointer = [10 + (x++ % 50), 30];
    tracker.emit('position-invalidated');
    return GLib.get_monotonic_time() - start < 200000 ? GLib.SOURCE_CONTINUE : GLib.SOURCE_REMOVE;
});
runFor(260);
const gaps = pushes.slice(1).map((p, i) => p.time - pushes[i].time);
const elapsed = GLib.get_monotonic_time() - start;
check('at most one push a sampling period', gaps.every(g => g >= PERIOD_US - 1000) &&
    pushes.length <= elapsed / PERIOD_US + 1, `${pushes.length} pushes, smallest gap ${Math.min(...gaps)} µs`);
check('pushes keep coming while the pointer moves', pushes.length >= 5, `${pushes.length} pushes`);
check('the last place is told', pushes.length &&
    pushes[pushes.length - 1].state[0] === shell.pointer[0]);

// Nothing changed: nothing pushed; a window that changes under a still pointer: pushed.
pushes.length = 0;
tracker.emit('position-invalidated');
display.emit('restacked');
runFor(30);
check('nothing pushed when nothing changed', pushes.length === 0, `${pushes.length} pushes`);
shell.pointer = [60, 60];
tracker.emit('position-invalidated');
runFor(30);
pushes.length = 0;
far.title = '改了名';
far.emit('notify::title');
runFor(30);
check('a retitled window under a still pointer is pushed', pushes.length === 1 &&
    pushes[0].state[4] === '改了名');
pushes.length = 0;
far.emit('unmanaged');
runFor(30);
check('a closed window under a still pointer is pushed', pushes.length === 1 &&
    pushes[0].state[2] === 7);

// Sampling off: every handler given back, nothing pushed after.
service._stopSampling();
check('sampling off gives back every handler', connections() === before,
    `${connections()} connected, ${before} before`);
pushes.length = 0;
shell.pointer = [5, 5];
tracker.emit('position-invalidated');
runFor(30);
check('nothing pushed once sampling is off', pushes.length === 0);

// Whom it serves.
function invocation(sender) {
    return {
        sender,
        get_sender() { return this.sender; },
        return_value(value) { this.answer = value; },
        return_dbus_error(name) { this.error = name; },
    };
}
const stranger = invocation(':1.99');
service.ProbeAsync([], stranger);
check('another caller is refused', stranger.error === 'org.hovlark.Shell.Error.Refused' &&
    stranger.answer === undefined);
const client = invocation(':1.42');
service.ProbeAsync([], client);
check('the client is answered', client.answer && !client.error);
const gone = invocation(':1.42');
service.SetKeepAboveAsync([12345, true], gone);
check('a window that is gone is an error, not a wait', gone.error === 'org.hovlark.Shell.Error.NoWindow');

print(failures ? `${failures} check(s) failed` : 'all checks passed');
imports.system.exit(failures ? 1 : 0);
