// Hovlark's part inside GNOME Shell. On a Wayland session no program sees or pins another
// program's windows, and none takes a key from every window: the Shell alone can. This service
// does those few things for one Hovlark process on the session bus (org.hovlark.Shell.xml):
// it tells where the pointer is and which window lies under it, pushing every change while
// Hovlark samples; it sets a window's keep-above state and reads it back; it holds Hovlark's
// hotkey. It serves the process that registered and nobody else, and gives everything back
// when that process goes or the extension is disabled (at every screen lock, too).
//
// The build puts the loader of each GNOME before this file (entry-imports.js for GNOME 43 and
// 44, entry-module.js for GNOME 45 and later); both bring Gio, GLib, Meta, Shell and Main.

const BUS_NAME = 'org.hovlark.Shell';
const OBJECT_PATH = '/org/hovlark/Shell';
const INTERFACE = 'org.hovlark.Shell';
// Grows with every change of the interface: Hovlark refuses an older extension.
const INTERFACE_VERSION = 1;
const ERROR_REFUSED = 'org.hovlark.Shell.Error.Refused';
const ERROR_FAILED = 'org.hovlark.Shell.Error.Failed';
const ERROR_NO_WINDOW = 'org.hovlark.Shell.Error.NoWindow';
// Hovlark samples every 10 ms: a change pushed more often would never be seen.
const PUSH_PERIOD_US = 10000;
// The window signals after which another window may lie under a pointer that stays put.
// 'shown' comes when a new window is first on the screen, placed: after 'window-created'.
const WINDOW_SIGNALS = ['shown', 'position-changed', 'size-changed', 'notify::title',
    'notify::minimized', 'workspace-changed', 'unmanaged'];

// GNOME 48 hands out the cursor tracker through the backend and no longer through the display;
// GNOME 43 offers only the display's. Decided by what the running Shell has.
function cursorTracker() {
    if (global.backend && typeof global.backend.get_cursor_tracker === 'function')
        return global.backend.get_cursor_tracker();
    return Meta.CursorTracker.get_for_display(global.display);
}

// A window on Xwayland: its X id, which X11 programs (and Hovlark on X11) know it by; 0 for a
// Wayland window. The Shell describes an X11 window by that id in hexadecimal.
function xidOf(window) {
    if (window.get_client_type() !== Meta.WindowClientType.X11)
        return 0;
    const match = /^0x([0-9a-f]+)/i.exec(window.get_description() || '');
    return match ? parseInt(match[1], 16) : 0;
}

class Service {
    constructor(dir) {
        this._dir = dir;
        this._exported = null;
        this._nameId = 0;
        this._client = null;
        this._clientWatch = 0;
        this._acceleratorId = 0;
        this._action = 0;
        this._sampling = null;
    }

    // --- The extension's life

    enable() {
        const [, bytes] = this._dir.get_child('org.hovlark.Shell.xml').load_contents(null);
        this._exported = Gio.DBusExportedObject.wrapJSObject(new TextDecoder().decode(bytes), this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._acceleratorId = global.display.connect('accelerator-activated',
            (display, action) => this._onAccelerator(action));
        // Owned last: Hovlark starts talking as soon as it sees the name.
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        // Hovlark sees the name go and holds its hotkey again once it comes back.
        if (this._nameId) {
            Gio.bus_unown_name(this._nameId);
            this._nameId = 0;
        }
        this._forgetClient();
        if (this._acceleratorId) {
            global.display.disconnect(this._acceleratorId);
            this._acceleratorId = 0;
        }
        if (this._exported) {
            this._exported.unexport();
            this._exported = null;
        }
    }

    // --- The one client

    _forgetClient() {
        this._stopSampling();
        this._ungrab();
        if (this._clientWatch) {
            Gio.bus_unwatch_name(this._clientWatch);
            this._clientWatch = 0;
        }
        this._client = null;
    }

    // Answers a call: the client's calls go to `handler`, whose value (a GLib.Variant or null)
    // is the reply; everyone else is refused. A call into the Shell that throws becomes an error
    // reply: the caller never waits for an answer that does not come.
    _serve(invocation, handler) {
        try {
            if (invocation.get_sender() !== this._client) {
                invocation.return_dbus_error(ERROR_REFUSED,
                    'Hovlark\'s extension serves the Hovlark process that registered with it');
                return;
            }
            invocation.return_value(handler());
        } catch (e) {
            invocation.return_dbus_error(e.dbusError || ERROR_FAILED, String(e.message || e));
        }
    }

    RegisterAsync(params, invocation) {
        const sender = invocation.get_sender();
        if (!this._client || this._client === sender) {
            this._register(sender, invocation);
            return;
        }
        // The client may have just gone, its departure not yet told: the bus knows.
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'NameHasOwner', new GLib.Variant('(s)', [this._client]),
            new GLib.VariantType('(b)'), Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                try {
                    const [owned] = bus.call_finish(result).deepUnpack();
                    if (owned && this._client) {
                        invocation.return_dbus_error(ERROR_REFUSED, 'another Hovlark is running');
                        return;
                    }
                    this._forgetClient();
                    this._register(sender, invocation);
                } catch (e) {
                    invocation.return_dbus_error(ERROR_FAILED, String(e.message || e));
                }
            });
    }

    _register(sender, invocation) {
        try {
            if (!this._client) {
                this._client = sender;
                // A unique name never comes back: once it vanishes, the client has gone.
                this._clientWatch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
                    Gio.BusNameWatcherFlags.NONE, null, () => this._forgetClient());
            }
            invocation.return_value(new GLib.Variant('(u)', [INTERFACE_VERSION]));
        } catch (e) {
            invocation.return_dbus_error(ERROR_FAILED, String(e.message || e));
        }
    }

    // --- The probe

    // The topmost shown window whose frame holds the point, in the Shell's stacking order; null
    // over the bare desktop and the Shell's own panels.
    _windowAt(x, y) {
        const workspace = global.workspace_manager.get_active_workspace();
        const actors = global.get_window_actors();
        for (let i = actors.length - 1; i >= 0; i--) {
            const window = actors[i].meta_window;
            if (!window || window.minimized || !actors[i].visible ||
                (this._sampling && this._sampling.gone.has(window)))
                continue;
            if (!window.is_on_all_workspaces() && window.get_workspace() !== workspace)
                continue;
            const frame = window.get_frame_rect();
            if (x >= frame.x && y >= frame.y && x < frame.x + frame.width &&
                y < frame.y + frame.height)
                return window;
        }
        return null;
    }

    _state() {
        const [x, y] = global.get_pointer();
        const window = this._windowAt(x, y);
        if (!window)
            return [x, y, 0, 0, ''];
        return [x, y, window.get_id(), xidOf(window), window.get_title() || ''];
    }

    ProbeAsync(params, invocation) {
        this._serve(invocation, () => new GLib.Variant('(iitus)', this._state()));
    }

    SetSamplingAsync([on], invocation) {
        this._serve(invocation, () => {
            if (on)
                this._startSampling();
            else
                this._stopSampling();
            return null;
        });
    }

    _startSampling() {
        if (this._sampling)
            return;
        const sampling = {
            last: null, // what was sent last, as one string
            lastTime: 0,
            pending: 0,
            gone: new Set(),
            windows: new Map(), // window -> its signal ids
            handlers: [],
        };
        this._sampling = sampling;
        const changed = () => this._changed();
        const tracker = cursorTracker();
        sampling.handlers.push([tracker, tracker.connect('position-invalidated', changed)]);
        sampling.handlers.push([global.display, global.display.connect('restacked', changed)]);
        sampling.handlers.push([global.display, global.display.connect('window-created',
            (display, window) => {
                this._follow(window);
                changed();
            })]);
        sampling.handlers.push([global.workspace_manager,
            global.workspace_manager.connect('active-workspace-changed', changed)]);
        for (const actor of global.get_window_actors()) {
            if (actor.meta_window)
                this._follow(actor.meta_window);
        }
        // Hovlark forgot the pointer when it switched sampling on: tell it at once.
        this._changed();
    }

    _follow(window) {
        const sampling = this._sampling;
        if (sampling.windows.has(window))
            return;
        const ids = WINDOW_SIGNALS.map(name => window.connect(name, () => {
            if (name === 'unmanaged')
                sampling.gone.add(window);
            this._changed();
        }));
        sampling.windows.set(window, ids);
    }

    _stopSampling() {
        const sampling = this._sampling;
        if (!sampling)
            return;
        this._sampling = null;
        if (sampling.pending)
            GLib.source_remove(sampling.pending);
        for (const [object, id] of sampling.handlers)
            object.disconnect(id);
        for (const [window, ids] of sampling.windows) {
            for (const id of ids)
                window.disconnect(id);
        }
    }

    // Something changed that may move the pointer or the window under it. Sent from the main
    // loop, so that a burst of changes (a window mapped, placed and raised) goes as one, and
    // no sooner than one sampling period after the last push.
    _changed() {
        const sampling = this._sampling;
        if (!sampling || sampling.pending)
            return;
        const due = sampling.lastTime + PUSH_PERIOD_US - GLib.get_monotonic_time();
        const delayMs = due > 0 ? Math.ceil(due / 1000) : 0;
        sampling.pending = GLib.timeout_add(GLib.PRIORITY_DEFAULT, delayMs, () => {
            sampling.pending = 0;
            this._push();
            return GLib.SOURCE_REMOVE;
        });
    }

    _push() {
        const sampling = this._sampling;
        if (!sampling || !this._client)
            return;
        try {
            const state = this._state();
            const key = JSON.stringify(state);
            if (key === sampling.last)
                return;
            sampling.last = key;
            // To the client's connection alone: a title is nobody else's business.
            Gio.DBus.session.emit_signal(this._client, OBJECT_PATH, INTERFACE, 'Pointer',
                new GLib.Variant('(iitus)', state));
            // The period counts from when the push has gone: a busy Shell can take a while
            // to send it, and the next one must not follow it sooner.
            sampling.lastTime = GLib.get_monotonic_time();
        } catch (e) {
            logError(e, 'Hovlark: cannot report the pointer');
        }
    }

    // --- The topmost switch

    SetKeepAboveAsync([id, above], invocation) {
        this._serve(invocation, () => {
            const actor = global.get_window_actors().find(a =>
                a.meta_window && a.meta_window.get_id() === id &&
                !(this._sampling && this._sampling.gone.has(a.meta_window)));
            if (!actor) {
                const error = new Error(`no window ${id}`);
                error.dbusError = ERROR_NO_WINDOW;
                throw error;
            }
            const window = actor.meta_window;
            if (above)
                window.make_above();
            else
                window.unmake_above();
            return new GLib.Variant('(b)', [window.is_above() === above]);
        });
    }

    // --- The hotkey

    GrabHotKeyAsync([accelerator], invocation) {
        this._serve(invocation, () => {
            if (this._action)
                return new GLib.Variant('(b)', [false]);
            // 0: the Shell or another program holds the combination, or it names no key.
            const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            if (!action)
                return new GLib.Variant('(b)', [false]);
            this._action = action;
            // The Shell lets an outside binding through only where it is told to: on the desktop
            // and in the overview, never on the lock screen.
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
            return new GLib.Variant('(b)', [true]);
        });
    }

    UngrabHotKeyAsync(params, invocation) {
        this._serve(invocation, () => new GLib.Variant('(b)', [this._ungrab()]));
    }

    _ungrab() {
        if (!this._action)
            return false;
        const action = this._action;
        this._action = 0;
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NONE);
        return global.display.ungrab_accelerator(action);
    }

    _onAccelerator(action) {
        if (!this._action || action !== this._action || !this._client)
            return;
        try {
            Gio.DBus.session.emit_signal(this._client, OBJECT_PATH, INTERFACE, 'HotKeyPressed',
                null);
        } catch (e) {
            logError(e, 'Hovlark: cannot report the hotkey');
        }
    }
}
