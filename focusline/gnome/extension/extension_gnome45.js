// focusline's window reader for GNOME Shell 45 and later: the focused window, read-only, on the
// session bus, for focusline to ask.
import Gio from 'gi://Gio';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const NAME = 'org.desktop_probes.Focusline';
const PATH = '/org/desktop_probes/Focusline';
const INTERFACE = `<node><interface name="${NAME}"><method name="FocusedWindow">
<arg type="b" direction="out" name="present"/><arg type="s" direction="out" name="title"/>
<arg type="s" direction="out" name="application"/><arg type="i" direction="out" name="pid"/>
<arg type="b" direction="out" name="x11"/></method></interface></node>`;

export default class FocuslineExtension extends Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, PATH);
        this._owner = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._owner);
        this._object.unexport();
        this._object = null;
    }

    FocusedWindow() {
        const w = global.display.focus_window;
        if (!w)
            return [false, '', '', 0, false];
        return [true, w.get_title() ?? '', w.get_wm_class() ?? '', w.get_pid(),
            w.get_client_type() === Meta.WindowClientType.X11];
    }
}
