"""What the accessibility bus tells of a program's message box: its labels, buttons
and icon, as a screen reader would read them. Needs an X11Session made with
accessibility=True, which gives the test its own session bus."""


def accessible_tree(root):
    """(role, name, accessible) for every node under root, depth first."""
    found = []

    def walk(node):
        try:
            found.append((node.getRoleName(), node.name, node))
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:  # a node that went away while it was read
            return
        for child in children:
            walk(child)

    walk(root)
    return found


def find_box():
    """The tree of the first message box (an alert or dialog) of any program on the bus."""
    import pyatspi  # connects to the session bus named in the environment when first imported

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        for j in range(app.childCount if app else 0):
            window = app.getChildAtIndex(j)
            if window and window.getRoleName() in ("alert", "dialog"):
                return accessible_tree(window)
    return None


def centre_of(accessible):
    import pyatspi

    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def find_window(title):
    """The window titled `title`, of any program on the bus; None while it is not there."""
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        for j in range(app.childCount if app else 0):
            window = app.getChildAtIndex(j)
            if window and window.name == title:
                return window
    return None


def find_in_window(title, role):
    """The nodes of one role in the window titled `title`, as (name, accessible)
    pairs; empty while it is not there."""
    window = find_window(title)
    if window is None:
        return []
    return [(name, node) for node_role, name, node in accessible_tree(window) if node_role == role]


def is_active(accessible):
    """Whether a window is the active one, the one the keyboard's keys go to."""
    import pyatspi

    return accessible.getState().contains(pyatspi.STATE_ACTIVE)


def has_state(accessible, name):
    """Whether a node is in the state named (pyatspi's STATE_ name less its prefix:
    "focusable", "focused", ...)."""
    import pyatspi

    return accessible.getState().contains(getattr(pyatspi, "STATE_" + name.upper()))
