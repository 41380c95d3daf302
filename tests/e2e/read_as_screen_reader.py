#!/usr/bin/python3
"""Reads the running Quillock window through AT-SPI, the accessibility interface that screen
readers such as Orca read on Linux desktops, and presses keys on it with xdotool.

    read_as_screen_reader.py WINDOW_ID USERNAME...

WINDOW_ID is the X window to type into; the usernames are those of the store's records, in
store order. Checks that every box and the console pane carry their names, that every button
has its caption and a description, that the records list is a table with its headings and
the records' cells once "所有数据" is pressed through the accessibility interface, that Tab
walks every control in the window's reading order and comes back round (Shift+Tab too), and
that moving the current row with Down is announced with the row's cell, and that while a
password is typed into the password box, a record added with "插入数据" and the list refilled
with "所有数据", no event on the accessibility bus carries the password or any two of its
characters in a row, nor does any object the events come from, while the result of each
press is announced.

Runs with Debian's own Python, for which python3-pyatspi is packaged.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

STEP_TIMEOUT = 10  # seconds to wait for one effect

# The focusable controls in the order Tab walks them: (role, name).
TAB_ORDER = [
    ("text", "数据框"),
    ("push button", "搜索"),
    ("push button", "修改"),
    ("push button", "删除搜索框"),
    ("push button", "删除插入框"),
    ("push button", "显示密码"),
    ("push button", "复制用户名"),
    ("push button", "复制用户信息"),
    ("text", "用户名"),
    ("password text", "密码"),
    ("text", "注释"),
    ("push button", "插入数据"),
    ("table", "记录列表"),
    ("push button", "所有数据"),
    ("push button", "复制密码"),
    ("push button", "删除数据"),
    ("push button", "关于软件"),
    ("text", "终端"),
]
HEADINGS = ["用户名", "注释", "密码"]


def fail(message):
    print(f"screen reader: FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def say(message):
    print(f"screen reader: {message}", file=sys.stderr)


def wait_for(what, probe):
    deadline = time.monotonic() + STEP_TIMEOUT
    while True:
        try:
            value = probe()
        except Exception as error:  # the tree may be in flux while the window starts
            value, last_error = None, error
        else:
            last_error = None
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"{what} within {STEP_TIMEOUT}s" + (f" ({last_error})" if last_error else ""))
        time.sleep(0.1)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "quillock":
            return app
    return None


def controls(root):
    """Every accessible object under root, but not the cells of a table (a table is read
    through its table interface, as a screen reader does)."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        if node.getRoleName() == "table":
            continue
        stack.extend(child for child in node if child is not None)


def key(window, *keys):
    subprocess.run(["xdotool", "key", "--window", window, "--clearmodifiers", *keys], check=True)


def focused(root):
    # A scroll area's viewport (a nameless filler) says it is focused with its scroll area.
    found = [node for node in controls(root)
             if node.getState().contains(pyatspi.STATE_FOCUSED) and node.getRoleName() != "filler"]
    return (found[0].getRoleName(), found[0].name) if len(found) == 1 else None


def check_names(window):
    nodes = list(controls(window))
    named = {(node.getRoleName(), node.name) for node in nodes}
    for expected in TAB_ORDER:
        if expected not in named:
            fail(f"no {expected[0]} named {expected[1]!r}; found {sorted(named)}")
    buttons = [node for node in nodes if node.getRoleName() == "push button"]
    if len(buttons) != 12:
        fail(f"expected 12 buttons, found {len(buttons)}: {[b.name for b in buttons]}")
    for button in buttons:
        if len(button.description) < 4:
            fail(f"the button {button.name!r} has no description of what it does")
    unnamed = [node.getRoleName() for node in nodes
               if node.getRoleName() in ("text", "password text", "table") and not node.name]
    if unnamed:
        fail(f"controls without a name: {unnamed}")
    say(f"{len(TAB_ORDER)} focusable controls named, {len(buttons)} buttons described")


def check_table(window, usernames):
    nodes = list(controls(window))
    table_node = next(node for node in nodes if node.getRoleName() == "table")
    table = table_node.queryTable()
    all_data = next(node for node in nodes if node.getRoleName() == "push button" and node.name == "所有数据")
    all_data.queryAction().doAction(0)
    wait_for(f"the list to show {len(usernames)} rows", lambda: table.nRows == len(usernames))
    if table.nColumns != 3:
        fail(f"the table has {table.nColumns} columns")
    for column, heading in enumerate(HEADINGS):
        if table.getColumnDescription(column) != heading:
            fail(f"column {column} is described as {table.getColumnDescription(column)!r}, not {heading!r}")
        header = table.getColumnHeader(column)
        if header is None or header.name != heading:
            fail(f"column {column}'s header reads {header.name if header else None!r}, not {heading!r}")
    for row, username in enumerate(usernames):
        cell = table.getAccessibleAt(row, 0)
        if cell is None or cell.name != username:
            fail(f"row {row} reads {cell.name if cell else None!r}, not {username!r}")
        if cell.getRoleName() != "table cell":
            fail(f"row {row}'s cell is a {cell.getRoleName()!r}")
    say(f"the list reads as a table of {table.nRows} rows under {HEADINGS}")
    return table_node


def check_tab_walk(window, window_id):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    start = wait_for("the focus in the search box", lambda: focused(window) == TAB_ORDER[0] and TAB_ORDER[0])
    walked = [start]
    for _ in TAB_ORDER:
        before = walked[-1]
        key(window_id, "Tab")
        walked.append(wait_for(f"Tab to leave {before}", lambda b=before: (f := focused(window)) != b and f))
    if walked != TAB_ORDER + [TAB_ORDER[0]]:
        fail(f"Tab walked {walked}")
    back = [walked[-1]]
    for _ in TAB_ORDER:
        before = back[-1]
        key(window_id, "shift+Tab")
        back.append(wait_for(f"Shift+Tab to leave {before}", lambda b=before: (f := focused(window)) != b and f))
    if back != [TAB_ORDER[0]] + list(reversed(TAB_ORDER[1:])) + [TAB_ORDER[0]]:
        fail(f"Shift+Tab walked {back}")
    say(f"Tab and Shift+Tab each visit all {len(TAB_ORDER)} controls and come back round")


def check_current_row_heard(window, table_node, window_id, usernames):
    # Tab from the search box to the list.
    while focused(window) != ("table", "记录列表"):
        key(window_id, "Tab")
        time.sleep(0.05)
    heard = []

    def listen(event):
        if event.detail1 == 1 and event.source is not None:
            heard.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(listen, "object:state-changed:focused")
    loop_ends = time.monotonic() + STEP_TIMEOUT

    def press_down():
        key(window_id, "Down")
        GLib.timeout_add(100, stop_when_heard)
        return False

    def stop_when_heard():
        if any(name == usernames[1] for _, name in heard) or time.monotonic() > loop_ends:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(300, press_down)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listen, "object:state-changed:focused")
    if ("table cell", usernames[1]) not in heard:
        fail(f"Down to the second row was not announced; heard {heard}")
    table = table_node.queryTable()
    if not table.isRowSelected(1):
        fail("the row moved to is not selected")
    say(f"Down is announced as {usernames[1]!r}, and that row is selected")


# Typed into the password box; every character of it is one no other text of the window has.
PASSWORD = "Kq7#xZ!9"


def describe(event):
    """Everything a listener learns from one event: its type and data, and the name,
    description and (for text) the whole text of the object it comes from."""
    told = [event.type, str(event.any_data)]
    source = event.source
    if source is not None:
        try:
            told += [source.getRoleName(), source.name or "", source.description or ""]
            text = source.queryText()
            told.append(text.getText(0, -1))
        except Exception:  # no text interface, or the object is gone
            pass
    return told


def run_steps(steps):
    """Runs (what to do, what to wait for, what it is) steps one after the other inside the
    accessibility event loop, each waiting up to STEP_TIMEOUT for its condition. Returns the
    description of the step that timed out, if one did."""
    state = {"index": 0, "deadline": None, "timed_out": None}

    def tick():
        if state["index"] >= len(steps):
            pyatspi.Registry.stop()
            return False
        act, done, what = steps[state["index"]]
        if state["deadline"] is None:
            act()
            state["deadline"] = time.monotonic() + STEP_TIMEOUT
        try:
            finished = done()
        except Exception:
            finished = False
        if finished:
            state["index"] += 1
            state["deadline"] = None
        elif time.monotonic() > state["deadline"]:
            state["timed_out"] = what
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(100, tick)
    pyatspi.Registry.start()
    return state["timed_out"]


def check_password_never_heard(window, table_node, window_id, usernames):
    for _ in range(len(TAB_ORDER)):
        if focused(window) == ("text", "用户名"):
            break
        key(window_id, "Tab")
        wait_for("Tab to move on", lambda: focused(window) is not None)
    if focused(window) != ("text", "用户名"):
        fail("Tab never reached the username box")
    password_box = next(node for node in controls(window) if node.getRoleName() == "password text")
    table = table_node.queryTable()
    heard = []
    announced = []

    def listen(event):
        heard.append(describe(event))
        if event.type.startswith("object:state-changed:showing") and event.detail1 == 1 \
                and event.source is not None and event.source.getRoleName() == "notification":
            announced.append(event.source.name)

    def typing(text):
        return lambda: subprocess.run(["xdotool", "type", "--window", window_id, "--delay", "60", text], check=True)

    def focus_is(role, name):
        return lambda: focused(window) == (role, name)

    new_user = "dave"
    steps = [
        (typing(new_user), lambda: True, "the username typed"),
        (lambda: key(window_id, "Tab"), focus_is("password text", "密码"), "Tab to the password box"),
        (typing(PASSWORD), lambda: password_box.queryText().characterCount == len(PASSWORD),
         "the password typed"),
        (lambda: key(window_id, "Tab"), focus_is("text", "注释"), "Tab to the remark box"),
        (typing("note"), lambda: True, "the remark typed"),
        (lambda: key(window_id, "Tab"), focus_is("push button", "插入数据"), "Tab to 插入数据"),
        (lambda: key(window_id, "Return"), lambda: any("数据插入完成" in a for a in announced),
         "the record's addition announced"),
        (lambda: key(window_id, "Tab", "Tab"), focus_is("push button", "所有数据"), "Tab to 所有数据"),
        (lambda: key(window_id, "Return"), lambda: table.nRows == len(usernames) + 1, "the list refilled"),
        (lambda: None, lambda: len(announced) >= 2, "the refilling announced"),
    ]
    pyatspi.Registry.registerEventListener(listen, "object", "window", "focus")
    timed_out = run_steps(steps)
    pyatspi.Registry.deregisterEventListener(listen, "object", "window", "focus")
    if timed_out:
        fail(f"{timed_out}: not within {STEP_TIMEOUT}s; announced {announced}")

    masked = password_box.queryText().getText(0, -1)
    if masked != "*" * len(PASSWORD):
        fail(f"the password box's text reads {masked!r}, not one '*' a character")
    inserted = [told for told in heard
                if told[0].startswith("object:text-changed:insert") and "password text" in told[2:3]]
    if len(inserted) < len(PASSWORD) or any(told[1] != "*" for told in inserted):
        fail(f"the password box's insertions were not one '*' a key: {[told[1] for told in inserted]}")
    pairs = [PASSWORD[i:i + 2] for i in range(len(PASSWORD) - 1)]
    for told in heard:
        for text in told:
            if any(pair in text for pair in pairs):
                fail(f"an event told the password: {told}")
    if table.getAccessibleAt(len(usernames), 0).name != new_user:
        fail("the added record is not the list's last row")
    say(f"{len(heard)} events while the password was typed, added and listed: none told it; "
        f"announced {announced}")


def main():
    if len(sys.argv) < 4:
        fail("usage: read_as_screen_reader.py WINDOW_ID USERNAME USERNAME...")
    window_id, usernames = sys.argv[1], sys.argv[2:]
    app = wait_for("the program on the accessibility bus", find_application)
    window = wait_for("the program's window", lambda: app.childCount > 0 and app[0])
    check_names(window)
    table_node = check_table(window, usernames)
    check_tab_walk(window, window_id)
    check_current_row_heard(window, table_node, window_id, usernames)
    check_password_never_heard(window, table_node, window_id, usernames)
    say("PASS")


if __name__ == "__main__":
    main()
