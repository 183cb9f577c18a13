#include "platform/security/gss_status.h"

namespace zel::security {

namespace {

std::string statusText(OM_uint32 code, int kind, gss_OID mechanism) {
  std::string text;
  OM_uint32 context = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc part = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gss_display_status(&minor, code, kind, mechanism, &context, &part))) break;
    if (!text.empty()) text += "; ";
    text.append(static_cast<const char*>(part.value), part.length);
    gss_release_buffer(&minor, &part);
  } while (context != 0);
  return text;
}

}  // namespace

std::string gssError(const char* what, OM_uint32 major, OM_uint32 minor, gss_OID mechanism) {
  std::string text = std::string(what) + ": " + statusText(major, GSS_C_GSS_CODE, GSS_C_NO_OID);
  if (minor != 0) text += " (" + statusText(minor, GSS_C_MECH_CODE, mechanism) + ")";
  return text;
}

}  // namespace zel::security
