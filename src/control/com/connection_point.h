// The connection point of the event interface. The control fires no
// events: sinks are accepted, counted by cookie and never called.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

// A new connection point of container for the event interface, AddRef'd.
IConnectionPoint* new_event_connection_point(IConnectionPointContainer* container);
