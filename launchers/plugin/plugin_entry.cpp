// The exports of libzelplugin.so: the browser plug-in's entry points. Each
// embedded object of the plug-in's type asks, through its attributes, for
// the viewer on an address (embed_request.h); the operator confirms it as
// for a link, then the viewer starts. A refused object is shown to the
// operator in the "Zelplugin Error" box; the page is never told.
#include <QApplication>
#include <string>
#include <vector>

#include "launchers/confirmed_launch.h"
#include "launchers/connect_confirmation.h"
#include "launchers/error_box.h"
#include "launchers/plugin/embed_request.h"
#include "launchers/plugin/plugin_api.h"

namespace zel::launchers::plugin {
namespace {

// An instance's own data, allocated through the browser's memory function.
struct InstanceData {
  void* window = nullptr;  // the browser's window, once given
  uint16_t mode = 0;       // the instance mode
};

// The tables of the browser and of the plug-in, kept between the calls the
// browser makes on its thread.
BrowserFunctions* browser = nullptr;
PluginFunctions* pluginTable = nullptr;

void startFromAttributes(int16_t argc, char* argn[], char* argv[]) {
  std::vector<EmbedAttribute> attributes;
  for (int16_t i = 0; i < argc && argn != nullptr && argv != nullptr; ++i) {
    if (argn[i] == nullptr || argv[i] == nullptr) continue;
    attributes.push_back(EmbedAttribute{argn[i], argv[i]});
  }
  const LaunchParse parse = parseEmbedAttributes(attributes);
  if (!parse.request) {
    showLaunchError(parse.problem, kErrorCaption);
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    showLaunchError("No operator can confirm the connection to " + parse.request->address +
                        " (the browser has no widget application); nothing was started.",
                    kErrorCaption);
    return;
  }
  launchAfterConfirmation(*parse.request, [](const LaunchAnswer&) {});
}

int16_t newInstance(const char*, PluginInstance* instance, uint16_t mode, int16_t argc,
                    char* argn[], char* argv[], void*) {
  if (instance == nullptr) return kPluginInvalidInstanceError;
  void* memory = browser != nullptr && browser->memAlloc != nullptr
                     ? browser->memAlloc(sizeof(InstanceData))
                     : nullptr;
  if (memory == nullptr) return kPluginOutOfMemoryError;
  instance->pluginData = new (memory) InstanceData{nullptr, mode};
  startFromAttributes(argc, argn, argv);
  return kPluginNoError;
}

int16_t destroy(PluginInstance* instance, void**) {
  if (instance == nullptr) return kPluginInvalidInstanceError;
  if (instance->pluginData != nullptr && browser != nullptr && browser->memFree != nullptr) {
    static_cast<InstanceData*>(instance->pluginData)->~InstanceData();
    browser->memFree(instance->pluginData);
  }
  instance->pluginData = nullptr;
  return kPluginNoError;
}

int16_t setWindow(PluginInstance* instance, PluginWindow* window) {
  if (instance == nullptr || instance->pluginData == nullptr) return kPluginInvalidInstanceError;
  static_cast<InstanceData*>(instance->pluginData)->window =
      window != nullptr ? window->window : nullptr;
  return kPluginNoError;
}

int16_t newStream(PluginInstance*, const char*, PluginStream*, uint8_t, uint16_t*) {
  return kPluginNoError;
}
int16_t destroyStream(PluginInstance*, PluginStream*, int16_t) {
  return kPluginNoError;
}
void streamAsFile(PluginInstance*, PluginStream*, const char*) {}
// Streams are taken whole and dropped.
int32_t writeReady(PluginInstance*, PluginStream*) {
  return 0x0FFFFFFF;
}
int32_t write(PluginInstance*, PluginStream*, int32_t, int32_t length, void*) {
  return length;
}
void print(PluginInstance*, void*) {}
int16_t event(PluginInstance*, void*) {
  return 0;
}

}  // namespace
}  // namespace zel::launchers::plugin

extern "C" int16_t NP_GetEntryPoints(PluginFunctions* functions) {
  using namespace zel::launchers::plugin;
  if (functions == nullptr) return kPluginInvalidFunctableError;
  functions->size = sizeof(PluginFunctions);
  functions->version = 0;
  functions->newInstance = &newInstance;
  functions->destroy = &destroy;
  functions->setWindow = &setWindow;
  functions->newStream = &newStream;
  functions->destroyStream = &destroyStream;
  functions->streamAsFile = &streamAsFile;
  functions->writeReady = &writeReady;
  functions->write = &write;
  functions->print = &print;
  functions->event = &event;
  pluginTable = functions;
  return kPluginNoError;
}

extern "C" int16_t NP_Initialize(BrowserFunctions* functions) {
  using namespace zel::launchers::plugin;
  if (functions == nullptr) return kPluginInvalidFunctableError;
  if ((functions->version >> 8) != 0) return kPluginIncompatibleVersionError;
  browser = functions;
  return kPluginNoError;
}

extern "C" int16_t NP_Shutdown() {
  // The browser may unload the library next: nothing of it may stay behind.
  zel::launchers::ConnectConfirmation::cancelAll();
  zel::launchers::plugin::browser = nullptr;
  return kPluginNoError;
}

extern "C" const char* NP_GetMIMEDescription() {
  return zel::launchers::plugin::kMimeDescription;
}
