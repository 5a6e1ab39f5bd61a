#!/usr/bin/python3
"""Drives the desktop window through AT-SPI and real key presses, as a screen reader user
would, while Orca runs with its speech logged (tools/speech-check.sh sets that up). Prints
a timeline of its steps; the speech that belongs to each step is what Orca logged
meanwhile, and the text-changed events are those the password field sent meanwhile.

Steps: load the recent location (a folder of large files), type a password key by key
(each key's speech shown under it), show it with the eye button's accessible "Toggle"
action and type more, hide it again and type more, encrypt the folder, then decrypt it
with a wrong password and Tab into the Error box's details. Then, with the machine made
busy, type another password quickly, Enter and more keys, all queued at once, as a fast
typist does while a screen reader lags behind. A key typed while the field hides its
text (or after Enter, into whatever has the focus then) and whose character Orca speaks
is flagged with "!!", and counted at the end, as is a key of a hidden password after
which Orca spoke the password's strength or its time to guess.
Usage: speech_check.py ORCA_LOG
       speech_check.py --events FILE   (the text-changed listener it starts for itself)"""

import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

START = time.monotonic()


def listen_for_text_changes(path):
    """Appends each object:text-changed event of the program's text fields to `path`."""
    out = open(path, "w", buffering=1)

    def on_event(event):
        try:
            source = event.source
            if source.getApplication().name.lower() != "ostrivan":
                return
            source.clearCache()  # the role of a field can change without an event
            out.write("%s %s (%d, %d, %r) from [%s | %s]\n" % (
                datetime.datetime.now().strftime("%H:%M:%S.%f"), event.type, event.detail1,
                event.detail2, event.any_data, source.getRoleName(), source.name))
        except Exception as error:  # a source gone meanwhile
            out.write("event not readable: %r\n" % (error,))

    pyatspi.Registry.registerEventListener(on_event, "object:text-changed")
    pyatspi.Registry.start()


if len(sys.argv) == 3 and sys.argv[1] == "--events":
    listen_for_text_changes(sys.argv[2])
    sys.exit(0)

ORCA_LOG = sys.argv[1]
EVENTS = os.path.join(tempfile.mkdtemp(), "text-changed.log")
LEAKS = []
VERDICTS = []  # what Orca said of a hidden password's strength as it changed


def mark(text):
    print("%7.2f  %s" % (time.monotonic() - START, text), flush=True)


def speech_since(offset):
    """The speech Orca logged after `offset`; an utterance of several lines is joined."""
    lines, speaking = [], False
    with open(ORCA_LOG, errors="replace") as log:
        log.seek(offset)
        for line in log:
            line = line.rstrip("\n")
            if "SPEECH OUTPUT" in line:
                lines.append(line)
                speaking = not line.endswith("}")
            elif speaking:
                lines[-1] += " / " + line.strip()
                speaking = not line.endswith("}")
    return lines


def size(path):
    try:
        with open(path, "rb") as log:
            log.seek(0, 2)
            return log.tell()
    except FileNotFoundError:
        return 0


def log_size():
    return size(ORCA_LOG), size(EVENTS)


def events_since(offset):
    with open(EVENTS, errors="replace") as log:
        log.seek(offset)
        return [line.rstrip("\n") for line in log if "text-changed" in line]


def report_since(offsets):
    for line in speech_since(offsets[0]):
        print("           " + line, flush=True)
    for line in events_since(offsets[1]):
        print("           event " + line, flush=True)


VERDICT = re.compile(r"Password Strength|to guess|guessed")


def spoken_text(line):
    found = re.search(r"SPEECH OUTPUT: '(.*?)'\s*[\[{]", line)
    return found.group(1) if found else ""


def find(root, predicate, depth=0):
    if root is None or depth > 40:
        return None
    try:
        if predicate(root):
            return root
        children = list(root)
    except Exception:
        return None
    for child in children:
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for candidate in desktop:
        if candidate is not None and candidate.name.lower() == "ostrivan":
            return candidate
    return None


def wait_for(lookup, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = lookup()
        if found is not None:
            return found
        time.sleep(0.2)
    raise SystemExit("timed out")


def named(role, name):
    return lambda o: o.getRoleName() == role and o.name == name


def act(obj, action):
    """Does `action` on `obj`, or its first action when it has none of that name."""
    actions = obj.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    actions.doAction(names.index(action) if action in names else 0)


def password_field():
    return find(app(), lambda o: o.name == "Password" and "text" in o.getRoleName())


def field_role():
    field = password_field()
    field.clearCache()
    return field.getRoleName()


def keys(text):
    """Types `text` with real key presses into the focused widget; under each key, what Orca
    said and what the field sent meanwhile."""
    for ch in text:
        role = field_role()
        offsets = log_size()
        mark("key %r (field role %s)" % (ch, role))
        subprocess.run(["xdotool", "type", "--delay", "0", ch], check=True)
        time.sleep(0.6)
        speech = speech_since(offsets[0])
        report_since(offsets)
        if role == "password text" and any(spoken_text(line).strip().lower() == ch.lower()
                                           for line in speech):
            LEAKS.append(ch)
            mark("!! Orca spoke the typed character while the field hid it")
        if role == "password text" and any(VERDICT.search(spoken_text(line)) for line in speech):
            VERDICTS.append(ch)
            mark("!! Orca spoke the strength of the hidden password as it changed")


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


TAB, DOWN = "Tab", "Down"


def step(title, action, settle=2.0):
    offsets = log_size()
    mark(title)
    result = action()
    time.sleep(settle)
    report_since(offsets)
    return result


def dialog(title):
    return lambda: find(app(), lambda o: o.getRoleName() in ("dialog", "alert") and o.name == title)


def outcome_box():
    return find(app(), lambda o: o.getRoleName() in ("dialog", "alert")
                and o.name in ("Success", "Error"))


def load_recent():
    act(wait_for(lambda: find(app(), named("push button", "Recent Locations"))), "Press")
    box = wait_for(dialog("Recent Locations"))
    listing = find(box, lambda o: o.getRoleName() == "list")
    listing.queryComponent().grabFocus()
    time.sleep(0.5)
    key(DOWN)  # the first entry becomes the current one
    time.sleep(0.5)
    act(find(box, named("push button", "Load Selected")), "Press")


def focus_password():
    field = password_field()
    field.queryComponent().grabFocus()
    time.sleep(0.5)
    field.queryEditableText().setTextContents("")
    time.sleep(0.5)


def type_password(text):
    step("focus and empty the password field", focus_password)
    keys(text)


def toggle_eye():
    eye = find(app(), lambda o: o.name in ("Show password", "Hide password"))
    actions = eye.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    before = (eye.getState().contains(pyatspi.STATE_CHECKED), field_role())
    act(eye, "Toggle" if "Toggle" in names else names[0])
    time.sleep(0.5)
    after = (eye.getState().contains(pyatspi.STATE_CHECKED), field_role(), eye.name)
    mark("eye button actions %s; before (checked, field role) %s; after %s" %
         (names, before, after))


def activate_window():
    """Raises and focuses the program's X window through the window manager: Orca follows
    the active window, and real key presses go to the focused one."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ostrivan"],
                         capture_output=True, text=True).stdout.split()
    for window in ids:
        if subprocess.run(["xdotool", "windowactivate", "--sync", window],
                          stderr=subprocess.DEVNULL).returncode == 0:
            return


def run_and_wait():
    act(find(app(), named("push button", "START")), "Press")
    started = time.monotonic()
    box = wait_for(outcome_box, 600)
    mark("outcome box '%s' after %.1f s" % (box.name, time.monotonic() - started))
    return box


def close_box():
    box = outcome_box()
    ok = find(box, named("push button", "OK"))
    act(ok, "Press")


def details_by_tab():
    box = outcome_box()
    show = find(box, lambda o: o.getRoleName() == "push button" and o.name.startswith("Show Details"))
    act(show, "Press")
    time.sleep(1)
    for _ in range(4):
        key(TAB)
        time.sleep(1.0)


def focused():
    """The program's object that has the focus, as 'role "name"'."""
    found = find(app(), lambda o: o.getState().contains(pyatspi.STATE_FOCUSED))
    if found is None:
        return "nothing"
    return "%s %r" % (found.getRoleName(), found.name)


def busy(processes):
    """Starts `processes` loops that keep a processor busy each; returns them."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in range(processes)]


def enter_under_load(password, after):
    """Types `password`, Enter and `after` as one burst of key presses while the machine
    is busy, so that they queue up before the program and Orca have handled the first;
    waits for the run's outcome box. Every utterance that is one of the characters typed
    is a key spoken in clear: the field hid them all, and the keys after Enter went
    wherever the focus was by then."""
    offsets = log_size()
    hogs = busy(2 * os.cpu_count())
    started = time.monotonic()
    try:
        mark("busy: %d loops; type %r, Enter, %r in one burst" % (len(hogs), password, after))
        subprocess.run(["bash", "-c", 'xdotool type --delay 0 "$1"; xdotool key Return; '
                        'xdotool type --delay 0 "$2"', "burst", password, after], check=True)
        mark("keys sent after %.2f s; focus now: %s" % (time.monotonic() - started, focused()))
        box = wait_for(outcome_box, 600)
        mark("outcome box '%s' after %.1f s" % (box.name, time.monotonic() - started))
        time.sleep(2)
    finally:
        for hog in hogs:
            hog.terminate()
        for hog in hogs:
            hog.wait()
    time.sleep(4)  # Orca catches up
    keys_typed = (password + after).lower()
    typed = {ch for ch in keys_typed if ch != " "} | ({"space"} if " " in keys_typed else set())
    report_since(offsets)
    for line in speech_since(offsets[0]):
        said = spoken_text(line).strip().lower()
        if said in typed:
            LEAKS.append(said)
            mark("!! Orca spoke a typed character in clear: %r" % said)


def main():
    wait_for(lambda: find(app(), lambda o: o.getRoleName() == "frame"), 60)
    time.sleep(2)
    step("activate the window", activate_window)
    step("load the recent location", load_recent)
    mark("type a password key by key")
    type_password("Correct horse 9!")
    step("show the password: the eye button through AT-SPI", toggle_eye)
    mark("type more, shown")
    keys("Xy7")
    step("hide the password again: the eye button through AT-SPI", toggle_eye)
    mark("type more, hidden")
    keys("Q2")
    step("START: encrypt the folder", run_and_wait, settle=4)
    step("OK on the outcome box", close_box)
    step("load the recent location again", load_recent)
    step("choose Decrypt", lambda: act(find(app(), named("radio button", "Decrypt")), "Press"))
    mark("type a wrong password")
    type_password("wrong password")
    step("START: decrypt with the wrong password", run_and_wait, settle=4)
    step("Show Details, then Tab four times", details_by_tab)
    step("OK on the outcome box", close_box)
    mark("after the box, focus: %s" % focused())
    mark("Enter under load: the password typed fast, Enter, more keys queued")
    activate_window()
    enter_under_load("correct horse battery staple 42", "and more")
    step("OK on the outcome box", close_box)
    mark("after the box, focus: %s" % focused())
    mark("done; keys whose character Orca spoke while the field hid it or after Enter: %d %s" %
         (len(LEAKS), "(" + ", ".join(repr(c) for c in LEAKS) + ")" if LEAKS else ""))
    mark("keys of a hidden password after which Orca spoke its strength or time to guess: %d"
         % len(VERDICTS))


listener = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--events", EVENTS])
try:
    main()
finally:
    listener.terminate()
