// The GNOME end-to-end tests' helper inside the shell (43 and 44): it leaves the overview the
// shell starts in, so that windows take the focus as they come, and activates a window on the
// tests' command. On the session bus as org.desktop_probes.FocuslineTest.
const {Gio} = imports.gi;
const Main = imports.ui.main;

const NAME = 'org.desktop_probes.FocuslineTest';
const INTERFACE = `<node><interface name="${NAME}">
<method name="Activate"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
<method name="Titles"><arg type="as" direction="out"/></method>
</interface></node>`;

class Helper {
    enable() {
        Main.overview.hide();
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, '/org/desktop_probes/FocuslineTest');
        this._owner = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._owner);
        this._object.unexport();
    }

    // The first normal window titled `title` takes the focus; false when there is none.
    Activate(title) {
        Main.overview.hide();
        const w = global.display.list_all_windows().find(x => x.get_title() === title);
        if (!w)
            return false;
        w.activate(global.get_current_time());
        return true;
    }

    // The focused window's title ('' when none has the focus), then every other window's.
    Titles() {
        const focus = global.display.focus_window;
        const others = global.display.list_all_windows().filter(x => x !== focus);
        return [focus ? focus.get_title() ?? '' : '', ...others.map(x => x.get_title() ?? '')];
    }
}

// eslint-disable-next-line no-unused-vars
function init() {
    return new Helper();
}
