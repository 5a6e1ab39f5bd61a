#!/usr/bin/python3
"""Drives the desktop window through AT-SPI, as a screen reader user would, while Orca
runs with its speech logged (tools/speech-check.sh sets that up). Prints a timeline of
its steps; the speech that belongs to each step is what Orca logged meanwhile.

Steps: load the recent location (a folder of large files), type a password key by key,
toggle the eye button through its accessible "Toggle" action, encrypt the folder, then
decrypt it with a wrong password and Tab into the Error box's details.
Usage: speech_check.py ORCA_LOG"""

import subprocess
import sys
import time

import pyatspi

ORCA_LOG = sys.argv[1]
START = time.monotonic()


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


def log_size():
    with open(ORCA_LOG, "rb") as log:
        log.seek(0, 2)
        return log.tell()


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


def keys(text):
    for ch in text:
        subprocess.run(["xdotool", "type", "--delay", "0", ch], check=True)
        time.sleep(0.15)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


TAB, DOWN = "Tab", "Down"


def step(title, action, settle=2.0):
    offset = log_size()
    mark(title)
    result = action()
    time.sleep(settle)
    for line in speech_since(offset):
        print("           " + line, flush=True)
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


def type_password(text):
    field = find(app(), lambda o: o.name == "Password" and "text" in o.getRoleName())
    field.queryComponent().grabFocus()
    time.sleep(0.5)
    field.queryEditableText().setTextContents("")
    time.sleep(0.5)
    keys(text)


def toggle_eye():
    eye = find(app(), lambda o: o.name in ("Show password", "Hide password"))
    actions = eye.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    field = find(app(), lambda o: o.name == "Password" and "text" in o.getRoleName())
    before = (eye.getState().contains(pyatspi.STATE_CHECKED), field.getRoleName())
    act(eye, "Toggle" if "Toggle" in names else names[0])
    time.sleep(0.5)
    field = find(app(), lambda o: o.name == "Password" and "text" in o.getRoleName())
    after = (eye.getState().contains(pyatspi.STATE_CHECKED), field.getRoleName(), eye.name)
    mark("eye button actions %s; before (checked, field role) %s; after %s" %
         (names, before, after))
    act(eye, "Toggle" if "Toggle" in names else names[0])  # back as it was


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


wait_for(lambda: find(app(), lambda o: o.getRoleName() == "frame"), 60)
time.sleep(2)
step("load the recent location", load_recent)
step("type a password key by key", lambda: type_password("Correct horse 9!"))
step("toggle the eye button through AT-SPI", toggle_eye)
step("START: encrypt the folder", run_and_wait, settle=4)
step("OK on the outcome box", close_box)
step("load the recent location again", load_recent)
step("choose Decrypt", lambda: act(find(app(), named("radio button", "Decrypt")), "Press"))
step("type a wrong password", lambda: type_password("wrong password"))
step("START: decrypt with the wrong password", run_and_wait, settle=4)
step("Show Details, then Tab four times", details_by_tab)
step("OK on the outcome box", close_box)
mark("done")
