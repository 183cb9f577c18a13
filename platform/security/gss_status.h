// Readable texts of GSSAPI status codes, for errors and logs.
#pragma once

#include <gssapi/gssapi.h>

#include <string>

namespace zel::security {

// "what: <major text> (<minor text>)".
std::string gssError(const char* what, OM_uint32 major, OM_uint32 minor, gss_OID mechanism);

}  // namespace zel::security
