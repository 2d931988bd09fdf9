// The engine's public interface in one include: the object model and every class of the
// object interface, layer by layer. A game may include this or the single headers it needs;
// either way the include folder is include/kvx/ (installed) or engine/ (in the tree).
#pragma once

// core: the object model and the ground
#include "core/AutoRef.h"
#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/EngineBase.h"
#include "core/EngineEnumerations.h"
#include "core/Error.h"
#include "core/Event.h"
#include "core/MemberName.h"
#include "core/MemberTable.h"
#include "core/MemoryChunkClass.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "core/Subscription.h"
#include "core/ThreadClass.h"
#include "core/TimerClass.h"
#include "core/Types.h"
#include "core/Variant.h"

// storage
#include "storage/DataBufferClass.h"
#include "storage/PCKFileClass.h"
#include "storage/kvxBufferLockModeConstants.h"

// containers
#include "containers/ListClass.h"
#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "containers/SortClass.h"

// archive
#include "archive/PCKLibraryClass.h"
#include "archive/PCKVirtualDiskClass.h"

// extensions
#include "extensions/ExtentionContainerClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

// geometry
#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "geometry/kvxAxisConstants.h"

// net
#include "net/NetSocketClass.h"
#include "net/ServerClass.h"
#include "net/kvxConnectionStatusConstants.h"
#include "net/kvxNetSocketStateConstants.h"

// input
#include "input/InputDeviceClass_Mouse.h"
#include "input/InputEnumerations.h"

// display
#include "display/ColorEffectBlend.h"
#include "display/FontCharacterClass.h"
#include "display/FontClass.h"
#include "display/HotSpotClass.h"
#include "display/HotSpotDeviceClass.h"
#include "display/ImageClass.h"
#include "display/NormalForm.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/SurfaceRoutines.h"
#include "display/ViewportClass.h"
#include "display/ViewportUserInterfaceClass.h"
#include "display/kvxRenderModeConstants.h"

// devices
#include "devices/DeviceGroupClass.h"

// world
#include "world/EnvironmentClass.h"

// runtime
#include "runtime/CounterClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/EventClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/MessageBroadcastClass.h"
#include "runtime/ProductInfoClass.h"
