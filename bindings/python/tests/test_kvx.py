"""The kvx module: classes, members, events, values, errors, extensions and lifetimes."""
import datetime
import decimal
import gc
import pathlib
import sys
import threading
import weakref

import pytest

import kvx


def engine_classes():
    return sorted(name for name in dir(kvx)
                  if isinstance(getattr(kvx, name), type) and issubclass(getattr(kvx, name), kvx.Object)
                  and getattr(kvx, name) is not kvx.Object)


@pytest.fixture
def engine():
    """An engine for the test, shut down after it whatever the test did."""
    made = []

    def make(factory=None):
        e = kvx.Globals.CreateEngine(factory) if factory is not None else kvx.Globals.CreateEngine()
        made.append(e)
        return e

    yield make
    for e in made:
        e.Shutdown()


# ---- classes and members ----------------------------------------------------------------

@pytest.mark.parametrize("name", engine_classes())
def test_every_registered_class_is_creatable_by_name(name):
    cls = getattr(kvx, name)
    try:
        obj = kvx.create("KVX." + name)
    except kvx.Error as e:
        # A few classes need open devices; they refuse with an engine error, nothing worse.
        assert e.number == 91, e
        return
    assert type(obj) is cls
    assert isinstance(cls(), cls)
    assert name in cls.__doc__  # help() lists the members


def test_fields_properties_and_methods_by_name():
    p = kvx.Point3DClass()
    p.X, p.Y, p.Z = 1.5, -2, 3
    assert (p.X, p.Y, p.Z) == (1.5, -2.0, 3.0)
    q = kvx.Point3DClass()
    q.X = 1.5
    assert p.IsPointEqual(p) is True and p.IsPointEqual(q) is False
    v = p.GetVectorOfDifferenceBetweenPoints(q)
    assert isinstance(v, kvx.Vector3DClass)
    with pytest.raises(AttributeError):
        p.NoSuchMember = 1  # an engine object takes no attributes of its own


def test_optional_arguments_and_argument_count_errors():
    r = kvx.RectClass()
    r.SetProperties(1, 2, 30, 40)
    r.SetProperties(1, 2, 30, 40, 5)  # the floor is optional
    boxes = [kvx.ByRef(0) for _ in range(5)]
    r.GetProperties(*boxes)
    assert [b.value for b in boxes] == [1, 2, 30, 40, 5]
    with pytest.raises(kvx.Error) as e:
        r.SetProperties(1, 2)
    assert e.value.number == 449
    with pytest.raises(kvx.Error) as e:
        r.SetProperties(1, 2, 3, 4, 5, 6, 7)
    assert e.value.number == 450


def test_by_reference_arguments_come_back_in_a_box():
    r = kvx.RectClass()
    r.SetProperties(1, 2, 30, 40)
    boxes = [kvx.ByRef(0) for _ in range(4)]
    r.GetProperties(*boxes)
    assert [b.value for b in boxes] == [1, 2, 30, 40]
    r.GetProperties(0, 0, 0, 0)  # plain values are accepted; what is written back is dropped


def test_indexed_properties():
    c = kvx.ControllerClass()
    c.CreateButtons(3)
    button = c.Buttons[1]
    # An engine-only class gets its Python class from its first object.
    assert isinstance(button, kvx.Object) and type(button).__name__ == "ControllerButtonClass"
    assert "Setup" in type(button).__doc__
    assert c.Buttons(1) is button
    with pytest.raises(kvx.Error) as e:
        c.Buttons[7]
    assert e.value.number == 9


def test_read_only_members_refuse_assignment():
    r = kvx.RectClass()
    with pytest.raises(kvx.Error) as e:
        r.LengthX = 3
    assert e.value.number == 383


# ---- values ------------------------------------------------------------------------------

def test_booleans_strings_nothing_and_widths():
    b = kvx.BodyClass()
    b.Immobile = True
    assert b.Immobile is True
    b.Immobile = 1  # an int for a Boolean: any non-zero value is true
    assert b.Immobile is True
    b.Immobile = 0
    assert b.Immobile is False

    f = kvx.PCKFileClass()
    f.Filename = "Ünïcödé ✓ 𝄞"
    assert f.Filename == "Ünïcödé ✓ 𝄞"

    e = kvx.EntityInstanceClass()
    e.Name = ""
    assert e.Name == ""

    r = kvx.RectClass()
    r.Left = 2**31 - 1
    assert r.Left == 2**31 - 1
    for too_wide in (2**31, -2**31 - 1, 10**30):
        with pytest.raises(kvx.Error) as err:
            r.Left = too_wide
        assert err.value.number == 6, too_wide


def test_variants_round_trip_every_kind():
    # Each value goes to the engine as a Variant, to a handler and back to the raiser.
    m = kvx.MessageBroadcastClass()
    values = [kvx.Empty, kvx.Null, None, 7, -2**31, 2.5, "text", True, False,
              decimal.Decimal("12.3456"), decimal.Decimal("-922337203685477.5808"),
              datetime.datetime(2024, 2, 29, 12, 30), m]
    seen = []

    def echo(message):
        seen.append(message.value)

    with m.MessagePosted.subscribe(echo):
        for v in values:
            box = kvx.ByRef(v)
            m.PostMessage(box)
            assert box.value is v or (box.value == v and type(box.value) is type(v)), v
    assert seen[:3] == [kvx.Empty, kvx.Null, None] and seen[-1] is m
    assert [type(v) for v in seen] == [type(v) for v in values]
    with pytest.raises(kvx.Error) as e:
        m.PostMessage(kvx.ByRef(decimal.Decimal("1e20")))
    assert e.value.number == 6


def test_object_references_keep_their_identity():
    e = kvx.EntityInstanceClass()
    body = e.Body
    assert e.Body is body  # the same engine object is the same Python object
    ref = weakref.ref(body)
    del body
    gc.collect()
    assert ref() is None or ref() is e.Body
    e.Body = None  # Nothing
    other = kvx.BodyClass()
    e.Body = other
    assert e.Body is other


# ---- errors ------------------------------------------------------------------------------

def test_engine_errors_carry_number_and_description():
    with pytest.raises(kvx.Error) as e:
        kvx.create("KVX.NoSuchClass")
    assert e.value.number == 429 and "NoSuchClass" in e.value.description
    assert isinstance(e.value, Exception)


def test_a_call_from_another_thread_is_refused():
    p, q = kvx.Point3DClass(), kvx.Point3DClass()
    c = kvx.ControllerClass()
    c.CreateButtons(1)
    calls = {
        "method": lambda: p.Negate(),
        "method with an object": lambda: p.IsPointEqual(q),
        "read": lambda: p.X,
        "assignment": lambda: setattr(p, "X", 1.0),
        "indexed read": lambda: c.Buttons[1],
        "create": lambda: kvx.create("KVX.Point3DClass"),
    }
    caught = {}

    def other():
        for name, call in calls.items():
            try:
                call()
                caught[name] = None
            except kvx.Error as e:
                caught[name] = e.number

    t = threading.Thread(target=other)
    t.start()
    t.join()
    assert caught == {name: 999 for name in calls}
    assert p.X == 0.0  # nothing reached the engine


# ---- events ------------------------------------------------------------------------------

def test_events_by_name_with_by_reference_arguments():
    m = kvx.MessageBroadcastClass()
    seen = []

    def handler(message):
        seen.append(message.value)
        message.value = "answered " + message.value

    sub = m.MessagePosted.subscribe(handler)
    box = kvx.ByRef("ping")
    m.PostMessage(box)
    assert seen == ["ping"] and box.value == "answered ping"
    sub.cancel()
    assert not sub.active
    m.PostMessage(kvx.ByRef("again"))
    assert seen == ["ping"]


def test_a_handler_may_drop_its_own_subscription():
    m = kvx.MessageBroadcastClass()
    calls = []
    subs = {}

    def first(message):
        calls.append(1)
        del subs["first"]  # ends its own subscription during the raise

    subs["first"] = m.MessagePosted.subscribe(first)
    subs["second"] = m.MessagePosted.subscribe(lambda message: calls.append(2))
    m.PostMessage("x")
    m.PostMessage("y")
    assert calls == [1, 2, 2]


def test_the_subscription_holds_the_source():
    m = kvx.MessageBroadcastClass()
    calls = []
    sub = m.MessagePosted.subscribe(lambda message: calls.append(message.value))
    del m
    gc.collect()
    sub.source.PostMessage("still here")  # held by the subscription, not by Python
    assert calls == ["still here"]
    sub.cancel()
    assert sub.source is None


def test_an_exception_in_a_handler_reaches_the_caller_with_its_traceback():
    m = kvx.MessageBroadcastClass()

    def handler(message):
        raise ValueError("bad message")

    with m.MessagePosted.subscribe(handler):
        with pytest.raises(kvx.Error) as e:
            m.PostMessage("x")
    assert "bad message" in e.value.description
    assert isinstance(e.value.__cause__, ValueError)
    assert e.value.__cause__.__traceback__ is not None


# ---- extensions written in Python --------------------------------------------------------

class Car:
    def __init__(self):
        self.parent = None
        self.speed = 0.0
        self.terminated = False

    def SetParent(self, parent):
        self.parent = parent

    def Terminate(self):
        self.terminated = True
        self.parent = None

    def Save(self):
        f = kvx.PCKFileClass()
        f.PutVariant(self.speed)
        return f

    def Load(self, file):
        file.FilePosition = 1
        box = kvx.ByRef()
        file.GetVariant(box)
        self.speed = box.value

    def CreateNewInstance(self):
        return Car()


class Broken(Car):
    def SetParent(self, parent):
        raise RuntimeError("parent refused")


class Factory:
    def CreateExtentionInstance(self, name):
        return {"Car": Car, "Broken": Broken}.get(name, lambda: None)()


def test_extensions_are_made_by_name_told_their_parent_saved_and_loaded(engine):
    engine(Factory())
    owner = kvx.EntityInstanceClass()
    c = kvx.ExtentionContainerClass()
    c.SetParentObject(owner)
    c.GetExtention("Car")
    car = c.ExtentionObject
    assert isinstance(car, Car) and car.parent is owner  # the Python object itself
    car.speed = 12.5
    record = c.Save()

    other = kvx.ExtentionContainerClass()
    other.Load(record)
    loaded = other.ExtentionObject
    assert isinstance(loaded, Car) and loaded is not car and loaded.speed == 12.5
    twin = c.CreateNewInstance()
    assert isinstance(twin, Car) and twin is not car
    c.Terminate()
    assert car.terminated


def test_an_extension_that_raises_where_the_engine_ignores_errors_is_reported(engine):
    engine(Factory())
    reported = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda info: reported.append(info.exc_value)
    try:
        c = kvx.ExtentionContainerClass()
        c.GetExtention("Broken")  # SetParent's errors are ignored by the engine
    finally:
        sys.unraisablehook = old
    assert isinstance(c.ExtentionObject, Broken)
    assert len(reported) == 1 and isinstance(reported[0], RuntimeError)


def test_an_extension_ends_with_the_last_engine_reference_to_it(engine):
    engine(Factory())
    c = kvx.ExtentionContainerClass()
    c.GetExtention("Car")
    car = weakref.ref(c.ExtentionObject)
    gc.collect()
    assert car() is not None  # the container holds it
    del c
    gc.collect()
    assert car() is None


def test_the_engine_ends_after_shutdown():
    e = kvx.Globals.CreateEngine(Factory())
    ref = weakref.ref(e)
    e.Shutdown()
    del e
    gc.collect()
    assert ref() is None
    kvx.Globals.CreateEngine().Shutdown()  # another engine can start


def test_typed_widths_refuse_values_beyond_their_range():
    m = kvx.MessageBroadcastClass()
    seen = []
    with m.MessagePosted.subscribe(lambda message: seen.append(message.value)):
        for v in (kvx.Integer(-32768), kvx.Integer(32767), kvx.Byte(0), kvx.Byte(255), kvx.Single(0.1)):
            m.PostMessage(v)
        for bad in (kvx.Integer(32768), kvx.Integer(-32769), kvx.Byte(256), kvx.Byte(-1)):
            with pytest.raises(kvx.Error) as e:
                m.PostMessage(bad)
            assert e.value.number == 6, bad
    # A single keeps single precision through the engine.
    assert seen[:4] == [-32768, 32767, 0, 255] and seen[4] == 0.10000000149011612


def test_help_and_stubs_list_every_member_and_event():
    text = kvx.EntityInstanceClass.__doc__
    for member in ("CollidedWithEntity", "Destroyed", "Body", "Properties"):
        assert member in text
    assert "event" in type(kvx.EntityInstanceClass.__dict__["CollidedWithEntity"]).__name__.lower() or \
        "event" in kvx.EntityInstanceClass.__dict__["CollidedWithEntity"].__doc__
    stub_file = pathlib.Path(kvx.__file__).parent / "kvx.pyi"
    if not stub_file.exists():
        pytest.skip("the sanitized build writes no stubs")
    stubs = stub_file.read_text(encoding="utf-8")
    for name in engine_classes():
        assert f"class {name}(Object):" in stubs, name
        for member, kind, _params, _result in kvx.members(getattr(kvx, name)):
            assert f" {member}" in stubs, f"{name}.{member}"
    assert "    CollidedWithEntity: Event" in stubs
    assert "class EngineDeviceClass(Object):" in stubs  # engine-only classes too


def test_an_extension_that_raises_where_the_engine_passes_errors_on(engine):
    class Failing(Car):
        def CreateNewInstance(self):
            raise LookupError("no twin")

    class Maker:
        def CreateExtentionInstance(self, name):
            return Failing()

    engine(Maker())
    c = kvx.ExtentionContainerClass()
    c.GetExtention("Failing")
    with pytest.raises(kvx.Error) as e:
        c.CreateNewInstance()
    assert e.value.number == 440 and "no twin" in e.value.description
    assert isinstance(e.value.__cause__, LookupError)
    # A kvx.Error raised in Python keeps its number through the engine.
    Failing.CreateNewInstance = lambda self: (_ for _ in ()).throw(kvx.Error(5, "refused"))
    with pytest.raises(kvx.Error) as e:
        c.CreateNewInstance()
    assert (e.value.number, e.value.description) == (5, "refused")


def test_python_members_are_reached_by_name_from_the_engine(engine):
    """A Python object stored in an engine group and asked for its members by name."""
    class Marker:
        Name: str = "marker"

        def Run(self):
            self.ran = getattr(self, "ran", 0) + 1

        def Shutdown(self):
            self.down = True

    group = kvx.ObjectGroupClass()
    first, second = Marker(), Marker()
    group.Add(first)
    group.Add(second)
    group.Invoke_Run()
    group.Invoke_Shutdown()
    assert (first.ran, second.ran, first.down) == (1, 1, True)
    assert group.GetIndex_ByName("marker") == 1
    assert group.StoredObjects[2] is second


def test_nothing_is_left_after_shutdown():
    """The engine, its world and the extensions it made end with Shutdown and the last
    Python reference: no cycle through the handlers or the extensions keeps them."""
    e = kvx.Globals.CreateEngine(Factory())
    world = e.Environment
    cars = []
    sub = world.RunExtentions.subscribe(lambda: None)
    base = kvx.EntityBaseClass()
    base.InstanceExtentionName = "Car"
    world.EntityBaseGroup.Add(base)
    entity = world.CreateEntity(None, base)
    cars.append(weakref.ref(entity.Extention.ExtentionObject))
    assert isinstance(cars[0](), Car)
    engine_ref, world_ref = weakref.ref(e), weakref.ref(world)
    e.Shutdown()
    sub.cancel()
    del e, world, entity, base, sub
    gc.collect()
    assert engine_ref() is None and world_ref() is None
    assert cars[0]() is None


def test_the_engine_asks_python_cameras_by_name_while_it_renders(engine):
    class Camera:
        def __init__(self, on):
            self.on, self.calls = on, []

        def IsOn(self):
            self.calls.append("IsOn")
            return self.on

        def Render(self):
            self.calls.append("Render")

    e = engine()
    e.DeviceGroup.OpenDevices("cameras", 64, 64, 16, False, False)
    world = e.Environment
    on, off = Camera(True), Camera(False)
    world.CameraGroup.Add(on)
    world.CameraGroup.Add(off)
    world.RenderAllCameras()
    assert on.calls == ["IsOn", "Render"] and off.calls == ["IsOn"]
