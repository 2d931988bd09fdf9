"""Writes kvx.pyi, the type stubs of the kvx module, from the member tables it reports."""
import sys

import kvx

TYPES = {2: "int", 3: "int", 17: "int", 4: "float", 5: "float", 6: "Decimal", 7: "datetime",
         8: "str", 11: "bool", 9: "Object"}


def type_of(info):
    tag, _by_ref, _optional, cls = info
    if tag == 9:
        return (cls if cls and hasattr(kvx, cls) else "Object") + " | None"
    return TYPES.get(tag, "Any")


def param_list(params):
    out = []
    for i, p in enumerate(params):
        text = f"a{i}: {type_of(p)}"
        if p[1]:
            text = f"a{i}: {type_of(p)} | ByRef"
        if p[2]:
            text += " = ..."
        out.append(text)
    return out


def member_lines(name, kind, params, result):
    if kind == "method":
        args = ", ".join(["self"] + (param_list(params) if params is not None else ["*args: Any"]))
        ret = type_of(result) if result is not None else "Any"
        return [f"    def {name}({args}) -> {ret}: ..."]
    if kind == "event":
        return [f"    {name}: Event"]
    if params:
        return [f"    {name}: IndexedProperty"]
    return [f"    {name}: {type_of(result) if result is not None else 'Any'}"]


def meet_engine_only_classes():
    """Makes one object of each class the registry cannot make alone (the engine, devices,
    cameras, lights...), so that their Python classes have their members for the stubs."""
    engine = kvx.Globals.CreateEngine()
    try:
        devices = engine.DeviceGroup
        devices.OpenDevices("stubs", 64, 64, 16, False, False)
        world = engine.Environment
        for make in (world.CreateCamera, world.CreateLight, world.CreatePlayer, world.CreateFaction):
            make()
        for group in (devices.Display, devices.Audio, devices.Mouse, devices.Keyboard):
            kvx.members(type(group))
        controller = kvx.ControllerClass()
        controller.CreateButtons(1)
        # Popped last first: the controller with a button is walked before a bare one.
        seen = [kvx.create(n) for n in engine_classes() if _makes(n)] + [engine, world, devices, controller]
        walk(seen)
    finally:
        engine.Shutdown()


def _makes(name):
    try:
        kvx.create(name)
        return True
    except kvx.Error:
        return False


def walk(objects):
    """Reads the object-valued members (index 1 of indexed ones) of every object reached,
    once per class, so each engine-only class met on the way gets its members."""
    done = set()
    while objects:
        obj = objects.pop()
        if type(obj) in done or not isinstance(obj, kvx.Object):
            continue
        done.add(type(obj))
        for name, kind, params, result in kvx.members(type(obj)):
            if kind not in ("field", "property") or result is None or result[0] != 9:
                continue
            try:
                value = getattr(obj, name)
                if isinstance(value, kvx.IndexedProperty):
                    value = value[1]
            except (kvx.Error, TypeError):
                continue
            if isinstance(value, kvx.Object):
                objects.append(value)


def engine_classes():
    return [n for n in dir(kvx) if isinstance(getattr(kvx, n), type) and issubclass(getattr(kvx, n), kvx.Object)
            and getattr(kvx, n) is not kvx.Object]


def main(path):
    meet_engine_only_classes()
    lines = [
        '"""Type stubs of kvx, generated from the engine\'s member tables."""',
        "from datetime import datetime",
        "from decimal import Decimal",
        "from typing import Any, Callable",
        "",
        "class Error(Exception):",
        "    number: int",
        "    description: str",
        "    def __init__(self, number: int, description: str = ...) -> None: ...",
        "",
        "class ByRef:",
        "    value: Any",
        "    def __init__(self, value: Any = ...) -> None: ...",
        "",
        "class Subscription:",
        "    active: bool",
        "    def cancel(self) -> None: ...",
        "    def __enter__(self) -> Subscription: ...",
        "    def __exit__(self, *exc: Any) -> None: ...",
        "",
        "class Event:",
        "    def subscribe(self, handler: Callable[..., Any]) -> Subscription: ...",
        "",
        "class IndexedProperty:",
        "    def __getitem__(self, index: Any) -> Any: ...",
        "    def __setitem__(self, index: Any, value: Any) -> None: ...",
        "    def __call__(self, *index: Any) -> Any: ...",
        "",
        "class Object: ...",
        "class Single(float): ...",
        "class Integer(int): ...",
        "class Byte(int): ...",
        "class Random:",
        "    @staticmethod",
        "    def Next() -> float: ...",
        "class WorldDigest:",
        "    @staticmethod",
        "    def Of(environment: EnvironmentClass) -> int: ...",
        "",
        "Empty: Any",
        "Null: Any",
        "def create(name: str) -> Object: ...",
        "def members(cls: type) -> list[tuple[str, str, Any, Any]]: ...",
        "",
    ]
    for name in sorted(n for n in dir(kvx) if isinstance(getattr(kvx, n), type)):
        cls = getattr(kvx, name)
        if not issubclass(cls, kvx.Object) or cls is kvx.Object:
            continue
        lines.append(f"class {name}(Object):")
        members = kvx.members(cls)
        if not members:
            lines.append("    def __getattr__(self, name: str) -> Any: ...")
        for member in members:
            lines += member_lines(*member)
        lines.append("")
    lines.append("Globals: GlobalsClass")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
