// Keeping the library in memory once the audio service may still call into it.
#pragma once

namespace kovra {

// Pins the library's module for the rest of the process. Called whenever a notification
// object could not be unregistered: the service keeps that object and may still call it, so
// a host that unloads the library must not leave the service calling into freed code.
// (Pinning twice changes nothing.)
void KeepLibraryLoaded();

}  // namespace kovra
