"""The program's window as a Linux screen reader reads it over AT-SPI: five panes of the role
"text", each named after the caption over it and labelled by it, read-only and not editable, and
the event log pane holding the event line. Waits for the program to show them (bounded), prints
what it found and exits 0 when all holds, 1 otherwise.
Usage: accessibility_tree.py <pid of the program> <event line, UTF-8>"""
import sys
import time

import pyatspi

CAPTIONS = [  # Memo1 to Memo5, in tab order
    "Лог подключений клиентов к точкам",
    "Имена использовавшихся точек",
    "Подключенные клиенты",
    "MAC-адреса всех подключавшихся",
    "Находятся на точках",
]


def walk(node, depth=0):
    if node is None or depth > 20:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def panes_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or app.get_process_id() != pid:
            continue
        return [n for n in walk(app) if n.getRole() == pyatspi.ROLE_TEXT]
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def main():
    pid, event_line = int(sys.argv[1]), sys.argv[2]
    panes = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            panes = panes_of(pid)
            if panes and len(panes) == 5 and event_line in text_of(panes[0]):
                break
        except Exception as error:  # the tree may change while it is read; read it again
            print("reading again:", error)
        time.sleep(0.2)
    if not panes:
        print("FAILED: the program is not on the accessibility bus")
        return 1

    failures = 0

    def check(holds, what):
        nonlocal failures
        print(("ok      " if holds else "FAILED  ") + what)
        failures += 0 if holds else 1

    check(len(panes) == 5, f"{len(panes)} panes of the role text")
    # Qt lists the window's children in the order they were made: Memo1, Memo2, Memo3, ...
    by_name = {pane.name: pane for pane in panes}
    for caption in CAPTIONS:
        pane = by_name.get(caption)
        check(pane is not None, f"a pane named {caption!r}")
        if pane is None:
            continue
        check(pane.getRoleName() == "text", f"  role {pane.getRoleName()!r}")
        states = pane.getState()
        check(states.contains(pyatspi.STATE_READ_ONLY), "  read-only")
        check(not states.contains(pyatspi.STATE_EDITABLE), "  not editable")
        check(states.contains(pyatspi.STATE_MULTI_LINE), "  multi-line")
        labels = [
            target.name
            for relation in pane.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for target in (relation.getTarget(i) for i in range(relation.getNTargets()))
        ]
        check(labels == [caption], f"  labelled by {labels!r}")
    log = by_name.get(CAPTIONS[0])
    if log is not None:
        text = text_of(log)
        check(text == event_line, f"event log pane's text {text!r}")
    for caption in CAPTIONS[1:]:
        if caption in by_name:
            print(f"        {caption!r}: {text_of(by_name[caption])!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
