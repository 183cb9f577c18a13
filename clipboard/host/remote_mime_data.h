// What the host puts on the local clipboard for the agent's announcement:
// the formats it announced, as MIME types, with the data fetched from the
// agent only when a program asks for it (a paste), once per offer. Text is
// "text/plain" (UTF-8); pictures "image/png" and "image/bmp"; file lists
// "text/uri-list" and "x-special/gnome-copied-files", naming the files
// fetched into the staging folder. Every offer carries the marker type
// kRemoteMarker, by which the host knows its own offers and never
// announces them back to the agent.
#pragma once

#include <QMimeData>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "clipboard/host/remote_fetch.h"
#include "clipboard/host/staging_area.h"

namespace zel::clipboard {

inline constexpr const char* kRemoteMarker = "application/x-zel-remote-clipboard";

// The MIME types offered for the agent's formats (unknown formats: none).
QStringList mimeTypesOf(const std::vector<uint16_t>& formats);

class RemoteMimeData : public QMimeData {
 public:
  RemoteMimeData(std::vector<uint16_t> formats, RemoteFetch fetch, StagingArea& staging);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // How many transfers this offer asked the agent for (tests and traces).
  int fetches() const { return fetches_; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  // The agent's data of `format` (a picture behind room for its file
  // header); null when it has none.
  const QByteArray* fetched(uint32_t format) const;
  std::span<const uint8_t> dib() const;
  // The picture as a BMP file when it is plain (its file header written into
  // the room once), shared with every paste; null otherwise.
  const QByteArray* plainBmp() const;
  const QStringList& stagedUris() const;

  const std::vector<uint16_t> formats_;
  const RemoteFetch fetch_;
  StagingArea& staging_;
  mutable std::optional<QByteArray> text_, dib_;
  mutable bool textTried_ = false, dibTried_ = false, filesTried_ = false;
  mutable std::optional<bool> plainBmp_;
  mutable std::optional<QByteArray> png_;  // the picture encoded once
  mutable QStringList uris_;
  mutable int fetches_ = 0;
};

}  // namespace zel::clipboard
