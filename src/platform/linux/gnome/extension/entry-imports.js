// GNOME 43 and 44 load an extension as a script of the old module system: what it needs comes
// from `imports`, and init() gives the Shell the object it enables and disables.
/* exported init */
const {Clutter, Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;

function init() {
    return new Service(ExtensionUtils.getCurrentExtension().dir);
}
