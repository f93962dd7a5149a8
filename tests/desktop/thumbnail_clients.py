#!/usr/bin/python3
"""Asks a real desktop thumbnail client for thumbnails, as a file manager does,
and checks what lands in the private freedesktop cache of this process
($XDG_CACHE_HOME/thumbnails).

  thumbnail_clients.py gnome   CASE...
  thumbnail_clients.py tumbler CASE...

A CASE is path:mime:size:width:height, the thumbnail's expected size; width
0 means the file must fail: a fail entry (GNOME), an Error signal for it
(tumbler, which keeps no fail folder), and no thumbnail; -1 takes a PNG of
any size (benchmarks of other thumbnailers). gnome drives GNOME's
thumbnail factory (gnome-desktop, as Nautilus does: the thumbnailer runs in
bubblewrap); tumbler asks the tumblerd on the session bus (as Thunar does).
Prints one "ok:" or "FAIL:" line per case and, with --time, the seconds each
request took; the exit status is the number of failures (at most 100).
"""

import hashlib
import os
import struct
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# The freedesktop cache's folders by the longest side they hold.
FLAVOR_OF_SIZE = {128: "normal", 256: "large", 512: "x-large", 1024: "xx-large"}


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def cache_path(uri, flavor):
    name = hashlib.md5(uri.encode()).hexdigest() + ".png"
    return os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", flavor, name)


def find_fail_entry(uri):
    """The fail entry of uri under thumbnails/fail/<client>/, or None."""
    name = hashlib.md5(uri.encode()).hexdigest() + ".png"
    fail = os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", "fail")
    for client in os.listdir(fail) if os.path.isdir(fail) else []:
        if os.path.isfile(os.path.join(fail, client, name)):
            return os.path.join(fail, client, name)
    return None


def parse_case(text):
    path, mime, size, width, height = text.rsplit(":", 4)
    return path, mime, int(size), int(width), int(height)


class GnomeClient:
    # The factory records a failure as a fail entry
    # (thumbnails/fail/gnome-thumbnail-factory/<md5>.png).
    writes_fail_entries = True

    def __init__(self):
        gi.require_version("GnomeDesktop", "4.0")
        from gi.repository import GnomeDesktop

        self.desktop = GnomeDesktop
        self.sizes = {
            128: GnomeDesktop.DesktopThumbnailSize.NORMAL,
            256: GnomeDesktop.DesktopThumbnailSize.LARGE,
            512: GnomeDesktop.DesktopThumbnailSize.XLARGE,
            1024: GnomeDesktop.DesktopThumbnailSize.XXLARGE,
        }
        self.factories = {}

    def factory(self, size):
        if size not in self.factories:
            self.factories[size] = self.desktop.DesktopThumbnailFactory.new(self.sizes[size])
        return self.factories[size]

    def request(self, path, mime, size):
        """Generates and saves as Nautilus does; True when a thumbnail was saved."""
        factory = self.factory(size)
        uri = Gio.File.new_for_path(path).get_uri()
        mtime = int(os.stat(path).st_mtime)
        if not factory.can_thumbnail(uri, mime, mtime):
            raise RuntimeError("the factory has no thumbnailer for " + mime)
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
        except GLib.Error:
            factory.create_failed_thumbnail(uri, mtime, None)
            return False
        factory.save_thumbnail(pixbuf, uri, mtime, None)
        return True


class TumblerClient:
    # tumblerd 4.18 keeps no fail folder: it reports the failure through its
    # Error signal for the URI, which request() turns into False.
    writes_fail_entries = False
    NAME = "org.freedesktop.thumbnails.Thumbnailer1"
    PATH = "/org/freedesktop/thumbnails/Thumbnailer1"

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.proxy = Gio.DBusProxy.new_sync(
            self.bus, Gio.DBusProxyFlags.NONE, None, self.NAME, self.PATH, self.NAME, None)
        self.results = {}
        self.proxy.connect("g-signal", self.on_signal)
        flavors = self.proxy.call_sync("GetFlavors", None, Gio.DBusCallFlags.NONE, 10000, None)
        self.flavors = set(flavors.unpack()[0])

    def on_signal(self, proxy, sender, signal, parameters):
        values = parameters.unpack()
        if signal in ("Ready", "Error"):
            self.results.setdefault(values[0], []).append(signal)
        elif signal == "Finished":
            self.results.setdefault(values[0], []).append("Finished")

    def request(self, path, mime, size):
        flavor = FLAVOR_OF_SIZE[size]
        if flavor not in self.flavors:
            raise RuntimeError("tumblerd offers no flavor " + flavor)
        uri = Gio.File.new_for_path(path).get_uri()
        handle = self.proxy.call_sync(
            "Queue", GLib.Variant("(asasssu)", ([uri], [mime], flavor, "foreground", 0)),
            Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 20
        while "Finished" not in self.results.get(handle, []) and time.monotonic() < deadline:
            context.iteration(True)
        signals = self.results.get(handle, [])
        if "Finished" not in signals:
            raise RuntimeError("tumblerd did not finish within 20 s")
        return "Ready" in signals


def check_case(client, case, timings):
    path, mime, size, width, height = case
    uri = Gio.File.new_for_path(path).get_uri()
    started = time.monotonic()
    try:
        saved = client.request(path, mime, size)
    except (RuntimeError, GLib.Error) as error:
        return "FAIL: %s at %d: %s" % (path, size, error)
    timings.append(time.monotonic() - started)
    if width == 0:
        if saved or os.path.isfile(cache_path(uri, FLAVOR_OF_SIZE[size])):
            return "FAIL: %s at %d: a thumbnail of a broken file" % (path, size)
        if not client.writes_fail_entries:
            return "ok: %s: refused, reported as an error" % path
        entry = find_fail_entry(uri)
        if entry is None:
            return "FAIL: %s: no fail entry" % path
        return "ok: %s: fail entry %s" % (path, os.path.relpath(entry, os.environ["XDG_CACHE_HOME"]))
    thumbnail = cache_path(uri, FLAVOR_OF_SIZE[size])
    if not saved or not os.path.isfile(thumbnail):
        return "FAIL: %s at %d: no thumbnail in the cache" % (path, size)
    got = png_size(thumbnail)
    if got is None or (width > 0 and got != (width, height)):
        return "FAIL: %s at %d: %s, wanted a %dx%d PNG" % (path, size, got, width, height)
    return "ok: %s at %d: %dx%d PNG in thumbnails/%s" % (path, size, got[0], got[1], FLAVOR_OF_SIZE[size])


def main(arguments):
    show_time = "--time" in arguments
    arguments = [a for a in arguments if a != "--time"]
    if len(arguments) < 2 or arguments[0] not in ("gnome", "tumbler"):
        print(__doc__, file=sys.stderr)
        return 100
    client = GnomeClient() if arguments[0] == "gnome" else TumblerClient()
    failures = 0
    timings = []
    for text in arguments[1:]:
        line = check_case(client, parse_case(text), timings)
        failures += line.startswith("FAIL")
        print(arguments[0] + " " + line, flush=True)
    if show_time:
        print("seconds per request: " + " ".join("%.4f" % t for t in timings))
    return min(failures, 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
