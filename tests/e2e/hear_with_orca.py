#!/usr/bin/python3
"""A blind user's job in the real window, with Orca listening: what Orca says is read from the
lines "SPEECH OUTPUT: '...'" of its debug log, which it writes to a pseudo-terminal of ours so
that each line comes as it is written.

    hear_with_orca.py <quillock program> <its folder> <send_close_request> <folder for logs>

The caller has started the X server, the D-Bus session, the accessibility bus and a window
manager (orca_window.sh). This starts Orca and the program, presses keys only, waits on what
Orca says (every wait bounded), and checks a table of cases. Exit status 0 when all pass.
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import tty
from dataclasses import dataclass, field

STEP_TIMEOUT = 10  # seconds for Orca to say what a step waits for
START_TIMEOUT = 20  # seconds for Orca, then the window, to be ready
STOP_TIMEOUT = 5  # seconds for Orca and the program to end when asked

HERE = os.path.dirname(os.path.abspath(__file__))

# Typed into the password box; each of its characters, each pair of neighbours and the whole
# must never show up in what Orca says or logs. Its pairs are chosen to appear nowhere else in
# Orca's log (no lower-case hexadecimal pair, no pair of the other typed texts), and it holds
# no star or bullet, which a password box may say for each key.
PASSWORD = "Qv8#Wj3X"
# Typed later, too short to be stored: refused with a message box.
SHORT_PASSWORD = "Zq9"


@dataclass
class Typed:
    """Text typed key by key, as opposed to a key pressed by its name."""

    text: str


@dataclass
class Step:
    """What the user does (keys by name, and Typed texts), then the texts Orca must say, each
    within one utterance. A step with no case only moves on: the rest of the journey needs
    it, so the run stops if Orca does not say what it waits for. A case is one row of the
    table: what a blind user must hear."""

    do: list
    hear: list
    case: str = ""
    # Each text of `hear` is said exactly once during the step.
    once: bool = False
    # Further checks of what Orca said during the step: each returns a fault or "".
    checks: list = field(default_factory=list)


def never_spoken(secret):
    """No utterance is one of the secret's characters alone, or has it as a word of its own."""

    def check(utterances):
        for text in utterances:
            words = text.strip().rstrip(".").split()
            for character in set(secret):
                if character in words or text.strip() == character:
                    return f"a character of the typed password was spoken: {text!r}"
        return ""

    return check


def heard_typing(next_control):
    """Orca was listening: something (a star, a bullet) was said for the keys typed before it
    named the next control. Not for each key: under load Orca drops a text event that a later
    one of the same box makes obsolete. Orca's own name of a key pressed ends with a space."""

    def check(utterances):
        for text in utterances:
            if next_control in text:
                break
            if not text.endswith(" "):
                return ""
        return "nothing was said while the password was typed: was Orca listening?"

    return check


def no_long_number(utterances):
    """The row's masked password, a number of up to 20 digits here, is not read out."""
    for text in utterances:
        if re.search(r"\d{10,}", text):
            return f"a long number was read out: {text!r}"
    return ""


def move(*controls):
    """Tab from control to control, waiting for Orca to name each."""
    return [Step(["Tab"], [control]) for control in controls]


JOURNEY = [
    Step([], ["数据框 text"]),
    Step([Typed("nobody-here"), "Tab"], ["搜索 push button"]),
    Step(
        ["Return"],
        ["调用搜索数据函数", "调用输入框中数据", "数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦"],
        case="搜索 for a username not stored: its console lines said once",
        once=True,
    ),
    *move("修改 push button", "删除搜索框 push button"),
    # The search box is emptied, so that 复制密码 later takes the selected row.
    Step(["Return", "Tab"], ["删除插入框 push button"]),
    *move(
        "显示密码 push button",
        "复制用户名 push button",
        "复制用户信息 push button",
        "用户名 text",
    ),
    Step([Typed("orcauser"), "Tab"], ["密码 password text"]),
    Step(
        [Typed(PASSWORD), "Tab"],
        ["注释 text"],
        case="typing a password of 8 characters speaks none of them",
        checks=[never_spoken(PASSWORD), heard_typing("注释 text")],
    ),
    Step([Typed("orca note"), "Tab"], ["插入数据 push button"]),
    Step(["Return"], ["密码状态：True", "数据插入完成"], case="插入数据: its console lines said once", once=True),
    Step(["Tab", "Tab"], ["所有数据 push button"]),
    # The list is refilled before the focus moves back into it: keys are taken in turn.
    Step(
        ["Return", "shift+Tab"],
        ["记录列表", "table", "alice", "mail"],
        case="Tab into the listed records: the list's name, a table, the current row",
    ),
    Step(["Down"], ["bob", "bank"], case="Down: the next row"),
    Step(["Down"], ["carol", "shop"], case="Down again: the row after"),
    Step(["Home"], ["alice", "mail"], case="Home: the first row"),
    Step(
        ["End"],
        ["orcauser", "orca note"],
        case="End: the last row, the added one; its masked password is not read out",
        checks=[no_long_number],
    ),
    # Past 所有数据 at once: Orca says nothing for the control it last took as focused.
    Step(["Tab", "Tab"], ["复制密码 push button"]),
    Step(
        ["Return"],
        [
            "调用搜索数据函数",
            "**********执行成功***********",
            "数据定位中*********",
            "数据搜索成功，定位成功",
            "数据搜索成功，用户名匹配成功，匹配到的用户名为：orcauser",
            "^^^^***密码复制成功***^^^^",
        ],
        case="复制密码 on the added row: its console lines said once",
        once=True,
    ),
    Step(["shift+Tab", "shift+Tab", "shift+Tab"], ["插入数据 push button"]),
    Step(["shift+Tab"], ["注释 text"]),
    Step(["shift+Tab"], ["密码 password text"]),
    Step(
        ["ctrl+a", Typed(SHORT_PASSWORD), "Tab"],
        ["注释 text"],
        case="typing over the password speaks none of the new one",
        checks=[never_spoken(SHORT_PASSWORD), heard_typing("注释 text")],
    ),
    Step(["Tab"], ["插入数据 push button"]),
    Step(
        ["Return"],
        ["密码长度太短", "确定 push button"],
        case="a refusal box's button in the user's language (zh_CN.UTF-8)",
    ),
    # Return closes the box; then the refusal is written to the console.
    Step(["Return"], ["密码长度太短"], case="the refusal's console line said once the box is closed"),
    Step(["Tab"] * 6, ["终端"], case="the console pane is heard by its name"),
]

# The window's own name, said when it becomes active.
WINDOW_NAME = "Quillock"
# Said in no step: the community in the window's title, after its run of spaces, and in the
# console's greeting banner, which is not announced.
NEVER_SAID = ["Velmori"]

TIMESTAMP = re.compile(r"\d\d:\d\d:\d\d\.\d{6} - ")
# The text an event of the password box carries, and the selection Orca reads from the box.
PASSWORD_BOX_TEXT = re.compile(
    r".*(?:object:text-changed:\w+ for \[password text \|[^\]]*\] in .* \(\d+, \d+, (.*)\)"
    r"|selection for \[password text \|[^\]]*\] is '(.*)' \(\d+, \d+\))",
    re.DOTALL,
)
# What Orca would say, then the voice it would say it with.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?(?:\{.*\})?", re.DOTALL)
# Orca has done with the press of a key (a modifier aside): the last line of its handling.
KEY_TAKEN = re.compile(r"\^{5} PROCESS ATSPI_KEY_PRESSED_EVENT: (?!'(?:Shift|Control|Alt|Meta|Super)_)")


class OrcaLog:
    """Orca's debug log, read from a pseudo-terminal as it is written (a terminal makes Orca
    write each line at once) and copied to a file. Its entries are kept whole: an entry that
    spans lines continues on lines without a timestamp."""

    def __init__(self, copy_path):
        self._reader, self._writer = os.openpty()
        tty.setraw(self._writer)  # no translation of line ends, no echo
        self.terminal = os.ttyname(self._writer)
        self._copy = open(copy_path, "wb")
        self._entries = []
        self.keys_taken = 0
        self._changed = threading.Condition()
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        pending = b""
        while True:
            try:
                data = os.read(self._reader, 65536)
            except OSError:
                return
            if not data:
                return
            self._copy.write(data)
            self._copy.flush()
            pending += data
            *lines, pending = pending.split(b"\n")
            with self._changed:
                for line in lines:
                    text = line.decode("utf-8", "replace")
                    if KEY_TAKEN.match(text):
                        self.keys_taken += 1
                    if TIMESTAMP.match(text) or not self._entries:
                        self._entries.append(TIMESTAMP.sub("", text, count=1))
                    else:
                        self._entries[-1] += "\n" + text.removeprefix(" " * 18)
                self._changed.notify_all()

    def mark(self):
        with self._changed:
            return len(self._entries)

    def whole(self):
        with self._changed:
            return "\n".join(self._entries)

    def utterances(self, start=0, end=None):
        with self._changed:
            entries = self._entries[start:end]
        return [m.group(1) for m in map(SPEECH.fullmatch, entries) if m]

    def entries_since(self, start):
        with self._changed:
            return self._entries[start:]

    def wait_for(self, done, start, timeout):
        """Waits until done(entries since start) holds, at most timeout seconds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while not done(self._entries[start:]):
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                self._changed.wait(remaining)
            return True

    def wait_keys_taken(self, count, timeout):
        """Waits until Orca has done with `count` keys in all, at most timeout seconds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while self.keys_taken < count:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                self._changed.wait(remaining)
            return True

    def wait_heard(self, texts, start, timeout):
        def heard(entries):
            said = [m.group(1) for m in map(SPEECH.fullmatch, entries) if m]
            return all(any(text in utterance for utterance in said) for text in texts)

        return self.wait_for(heard, start, timeout)


def say(message):
    print(f"orca: {message}", file=sys.stderr, flush=True)


def show_utterances(utterances, limit=30):
    for text in utterances[-limit:]:
        say(f"    said: {text!r}")


def press_keys(log, actions):
    """Presses each key, and types each text key by key, as a user does who waits for Orca:
    the next key only once Orca has taken the last. Under load the accessibility bus can bring
    a key to Orca after the program has taken the keys after it; a password's last character,
    brought after the Tab that left the password box, would then be echoed as a key typed in
    the next box. Under load Qt also loses now and then a key on its way to the accessibility
    bus (the program still takes it): then the journey goes on after the wait."""
    for action in actions:
        keys = [["type", character] for character in action.text] if isinstance(action, Typed) else [["key", action]]
        for key in keys:
            taken = log.keys_taken
            subprocess.run(["xdotool", *key], check=True, timeout=STEP_TIMEOUT)
            if not log.wait_keys_taken(taken + 1, STEP_TIMEOUT):
                say(f"(Orca was not given the key {key[1]!r} within {STEP_TIMEOUT}s)")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_orca(work):
    log = OrcaLog(os.path.join(work, "orca.debug"))
    environment = dict(os.environ, LC_ALL="C.UTF-8")  # Orca's own words in English
    environment.pop("LANGUAGE", None)
    with open(os.path.join(work, "orca.out"), "wb") as out:
        orca = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "run_private_orca.py"), "-d", "speech", "--debug-file", log.terminal],
            env=environment,
            stdout=out,
            stderr=subprocess.STDOUT,
        )
    # Orca has registered for every event once it starts listening.
    if not log.wait_for(lambda entries: any("ORCA: Starting registry" in e for e in entries), 0, START_TIMEOUT):
        stop(orca)
        raise SystemExit(f"Orca did not start within {START_TIMEOUT}s (see {work}/orca.out)")
    return orca, log


def start_program(program, folder, work):
    environment = dict(os.environ, LANG="zh_CN.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        environment.pop(name, None)
    with open(os.path.join(work, "program.log"), "wb") as out:
        return subprocess.Popen([program], cwd=folder, env=environment, stdout=out, stderr=subprocess.STDOUT)


def find_window(app):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if app.poll() is not None:
            raise SystemExit(f"the program exited with status {app.returncode} before its window appeared")
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Quillock"],
            capture_output=True,
            text=True,
        ).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    raise SystemExit(f"no window within {START_TIMEOUT}s")


def walk(log, begin):
    """Runs the journey from the entry `begin` (the program's start) on; returns each step's
    first and last entry and the faults of its case."""
    spans, faults = [], []
    for number, step in enumerate(JOURNEY):
        start = log.mark() if number else begin
        press_keys(log, step.do)
        if not log.wait_heard(step.hear, start, STEP_TIMEOUT):
            said = log.utterances(start)
            missing = [text for text in step.hear if not any(text in utterance for utterance in said)]
            if not step.case:
                say(f"FAIL: after {step.do}, Orca did not say {missing} within {STEP_TIMEOUT}s; the rest cannot go on")
                show_utterances(said)
                raise SystemExit(1)
            faults.append((number, f"never said {missing} within {STEP_TIMEOUT}s"))
        spans.append(start)
    spans.append(log.mark())
    return [(spans[i], spans[i + 1]) for i in range(len(JOURNEY))], faults


def judge(log, spans, faults):
    """Checks each case on what Orca said during its step, then the whole log."""
    for number, step in enumerate(JOURNEY):
        said = log.utterances(*spans[number])
        if step.once:
            for text in step.hear:
                count = sum(utterance.count(text) for utterance in said)
                if count != 1:
                    faults.append((number, f"said {text!r} {count} times, not once"))
        for check in step.checks:
            fault = check(said)
            if fault:
                faults.append((number, fault))

    everything = log.utterances()
    # Each result line is heard for its own press only, never again later (too few times is
    # told by the step already).
    expected = {}
    for step in JOURNEY:
        if step.once:
            for text in step.hear:
                expected[text] = expected.get(text, 0) + 1
    for text, times in expected.items():
        count = sum(utterance.count(text) for utterance in everything)
        if count > times:
            faults.append((None, f"{text!r} was said {count} times in the whole run, not {times}"))
    for text in NEVER_SAID:
        said = [utterance for utterance in everything if text in utterance]
        if said:
            faults.append((None, f"{text!r} was said: {said[0]!r}"))
    if not any(utterance.strip().rstrip(".") == WINDOW_NAME for utterance in everything):
        faults.append((None, f"the window was never heard by its name {WINDOW_NAME!r} alone"))

    # The strongest check: not the password, nor any two neighbouring characters of it,
    # anywhere in Orca's log, events and their texts included.
    whole = log.whole()
    for secret in (PASSWORD, SHORT_PASSWORD):
        pieces = [secret] + [secret[i : i + 2] for i in range(len(secret) - 1)]
        leaked = [piece for piece in pieces if piece in whole]
        if leaked:
            line = next(entry for entry in whole.split("\n") if leaked[0] in entry)
            faults.append((None, f"Orca's log holds {leaked} of a typed password, e.g. in: {line[:200]!r}"))
    # Nor any one of its characters in what the box tells about its text.
    typed = set(PASSWORD + SHORT_PASSWORD)
    for entry in log.entries_since(0):
        found = PASSWORD_BOX_TEXT.fullmatch(entry)
        if found and typed & set(found.group(1) or found.group(2) or ""):
            faults.append((None, f"the password box told Orca a typed character: {entry[:200]!r}"))
            break
    return faults


def check_store(folder):
    """The typed password reached the box: the record added holds it, masked."""
    with open(os.path.join(folder, "kernwl.ini"), encoding="utf-8") as store:
        records = json.load(store)
    added = [record for record in records if record.get("username") == "orcauser"]
    if len(added) != 1:
        return f"the store holds {len(added)} records of orcauser, not 1"
    record = added[0]
    if record["password"] ^ record["keys"] != int.from_bytes(PASSWORD.encode(), "little"):
        return "the record added does not hold the password typed"
    return ""


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    # The program runs in its folder: paths given relative to here must still find it.
    program, folder, close_request, work = map(os.path.abspath, sys.argv[1:])
    # The run's deadline ends it with SIGTERM: clean up as on any other exit.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    orca = app = None
    try:
        orca, log = start_orca(work)
        begin = log.mark()
        app = start_program(program, folder, work)
        window = find_window(app)
        spans, faults = walk(log, begin)
        faults = judge(log, spans, faults)
        fault = check_store(folder)
        if fault:
            faults.append((None, fault))

        subprocess.run([close_request, window], check=True, timeout=STEP_TIMEOUT)
        try:
            status = app.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            status = None
        if status != 0:
            faults.append((None, f"the program ended with status {status} after its window was closed"))

        for number, step in enumerate(JOURNEY):
            if step.case:
                own = [fault for at, fault in faults if at == number]
                say(f"{'FAIL' if own else 'ok  '} {step.case}")
                for fault in own:
                    say(f"    {fault}")
                if own:
                    show_utterances(log.utterances(*spans[number]))
        for at, fault in faults:
            if at is None:
                say(f"FAIL {fault}")
        return 1 if faults else 0
    finally:
        for process in (app, orca):
            if process is not None:
                stop(process)


if __name__ == "__main__":
    sys.exit(main())
