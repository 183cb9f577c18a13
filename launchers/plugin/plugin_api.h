// The browser plug-in interface as libzelplugin.so speaks it: our own
// definitions of the tables and records a browser and a plug-in exchange.
// All functions use the C calling convention; results are the 16-bit error
// codes below.
#pragma once

#include <cstdint>

extern "C" {

// Error codes of the interface.
enum : int16_t {
  kPluginNoError = 0,
  kPluginGenericError = 1,
  kPluginInvalidInstanceError = 2,
  kPluginInvalidFunctableError = 3,
  kPluginOutOfMemoryError = 5,
  kPluginIncompatibleVersionError = 8,
};

// The browser's side of one embedded object: `pluginData` belongs to the
// plug-in, `browserData` to the browser.
struct PluginInstance {
  void* pluginData;
  void* browserData;
};

// The area the browser gives an instance to draw in.
struct PluginWindow {
  void* window;  // the browser's window handle
  int32_t x, y;
  uint32_t width, height;
};

struct PluginStream;  // the browser's; the plug-in only reads and drops data

// What the browser offers the plug-in. The major version is the high byte
// of `version`; this plug-in takes tables of major version 0.
struct BrowserFunctions {
  uint16_t size;
  uint16_t version;
  void* (*memAlloc)(uint32_t size);
  void (*memFree)(void* pointer);
};

// What the plug-in offers the browser, filled in by NP_GetEntryPoints.
struct PluginFunctions {
  uint16_t size;
  uint16_t version;
  int16_t (*newInstance)(const char* mimeType, PluginInstance* instance, uint16_t mode,
                         int16_t argc, char* argn[], char* argv[], void* saved);
  int16_t (*destroy)(PluginInstance* instance, void** saved);
  int16_t (*setWindow)(PluginInstance* instance, PluginWindow* window);
  int16_t (*newStream)(PluginInstance* instance, const char* type, PluginStream* stream,
                       uint8_t seekable, uint16_t* streamType);
  int16_t (*destroyStream)(PluginInstance* instance, PluginStream* stream, int16_t reason);
  void (*streamAsFile)(PluginInstance* instance, PluginStream* stream, const char* fileName);
  int32_t (*writeReady)(PluginInstance* instance, PluginStream* stream);
  int32_t (*write)(PluginInstance* instance, PluginStream* stream, int32_t offset, int32_t length,
                   void* buffer);
  void (*print)(PluginInstance* instance, void* platformPrint);
  int16_t (*event)(PluginInstance* instance, void* event);
};

// The plug-in library's exports, looked up by name by the browser:
// NP_GetEntryPoints fills the plug-in's table (kPluginInvalidFunctableError
// for a null one); NP_Initialize keeps the browser's (null: invalid
// functable; major version other than 0: incompatible version);
// NP_Shutdown forgets it; NP_GetMIMEDescription names what the plug-in
// handles.
__attribute__((visibility("default"))) int16_t NP_GetEntryPoints(PluginFunctions* functions);
__attribute__((visibility("default"))) int16_t NP_Initialize(BrowserFunctions* functions);
__attribute__((visibility("default"))) int16_t NP_Shutdown();
__attribute__((visibility("default"))) const char* NP_GetMIMEDescription();

}  // extern "C"

namespace zel::launchers::plugin {

// What the plug-in handles, as the browser asks for it
// (NP_GetMIMEDescription): type, extension and description.
inline constexpr const char* kMimeDescription =
    "application/x-Omrex-Exec-Helper:neh:Netscape Execution Helper (*.neh)";
inline constexpr const char* kErrorCaption = "Zelplugin Error";

}  // namespace zel::launchers::plugin
