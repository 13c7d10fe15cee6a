// The GNOME test bed's own extension, never shipped: virtual input devices, which reach every
// window of the session, and Eval, a look inside the Shell for the tests' checks. Built with the
// product's loaders (entry-imports.js, entry-module.js) like Hovlark's extension.

const TEST_NAME = 'org.hovlark.ShellTest';
const TEST_PATH = '/org/hovlark/ShellTest';
// A key pressed once the keyboard exists, which the seat loses (see enable()).
const KEY_LEFTSHIFT = 42;

class Service {
    constructor(dir) {
        this._dir = dir;
    }

    enable() {
        // GNOME 48 reaches the backend through the stage's context; GNOME 43 has only the
        // default backend.
        const context = global.stage.context;
        const backend = context && typeof context.get_backend === 'function'
            ? context.get_backend() : Clutter.get_default_backend();
        const seat = backend.get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        // Headless mutter has no keyboard; the first key after the seat gains one is lost to
        // the windows. One keyboard for the whole run, and that first key spent here.
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this.Key(KEY_LEFTSHIFT, true);
        this.Key(KEY_LEFTSHIFT, false);
        // The Shell starts with the overview shown, which covers every window.
        if (Main.layoutManager._startingUp) {
            this._startup = Main.layoutManager.connect('startup-complete',
                () => Main.overview.hide());
        } else {
            Main.overview.hide();
        }
        const [, bytes] = this._dir.get_child('org.hovlark.ShellTest.xml').load_contents(null);
        this._exported = Gio.DBusExportedObject.wrapJSObject(new TextDecoder().decode(bytes),
            this);
        this._exported.export(Gio.DBus.session, TEST_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, TEST_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._exported.unexport();
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        this._pointer = this._keyboard = null;
    }

    Eval(body) {
        // eslint-disable-next-line no-new-func
        const run = new Function('Main', 'Meta', 'Shell', 'Clutter', 'GLib', 'Gio', body);
        const value = run(Main, Meta, Shell, Clutter, GLib, Gio);
        return JSON.stringify(value === undefined ? null : value);
    }

    Move(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    Button(pressed) {
        this._pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
            pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    Key(code, pressed) {
        this._keyboard.notify_key(GLib.get_monotonic_time(), code,
            pressed ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }
}
