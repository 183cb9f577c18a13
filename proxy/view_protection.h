// Encryption of the bodies on the TCP view link. When the session's
// encryption flag is set, outgoing bodies are RC4-encrypted for security type
// 6 and sealed with NT security context 1 otherwise; incoming bodies marked
// encrypted are RC4-decrypted for type 6 and unsealed with context 2
// otherwise. The two RC4 states live in the session area and are keyed from
// its 256-byte key field when the view connection opens.
//
// Threads: outgoing bodies are protected under the link's send lock, incoming
// ones by the view thread alone, so each RC4 state has one user at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/session_area.h"

namespace zel::proxy {

// Sealing with the session's NT security contexts.
class BodySealer {
 public:
  enum class State {
    kNoContexts,      // nothing was established: nothing can go out protected
    kWithoutSealing,  // established without sealing (the locale forbids it)
    kSealing,
  };
  virtual ~BodySealer() = default;
  virtual State state() const = 0;
  // The body followed by its 16-byte signature; nothing when no sealing
  // context exists or sealing fails.
  virtual std::optional<std::vector<uint8_t>> seal(std::span<const uint8_t> body) = 0;
  // The body without its signature; nothing when it does not unseal.
  virtual std::optional<std::vector<uint8_t>> unseal(std::span<const uint8_t> sealed) = 0;
};

class ViewProtection {
 public:
  // `sealer` may be null: sealed sessions then fail to send and receive.
  ViewProtection(shared::SessionArea& area, BodySealer* sealer) : area_(area), sealer_(sealer) {}

  // Keys both RC4 states from the key field.
  void keyCiphers();

  // False when protect() leaves every outgoing body as it is.
  bool changesOutgoing() const { return area_.encryptionEnabled != 0; }

  enum class Outgoing { kPlain, kEncrypted, kFailed };
  // Encrypts `body` in place when the session asks for it. kFailed when it
  // must be encrypted and cannot be (it is then never sent in the clear);
  // contexts established without sealing, as the locale rule wants, send it
  // plain.
  Outgoing protect(std::vector<uint8_t>& body);

  // A keep-alive body is RC4-encrypted in sessions of security type 6 and
  // goes out unmarked.
  void protectKeepAlive(std::span<uint8_t> body);

  // Decrypts or unseals a body that came marked encrypted; false when it
  // cannot be recovered.
  bool recover(std::vector<uint8_t>& body);

 private:
  bool usesRc4() const;

  shared::SessionArea& area_;
  BodySealer* sealer_;
};

}  // namespace zel::proxy
