/*
 * Serves the agent's announced formats to local programs as MIME data, fetching each format at
 * most once and caching the result in mutable members, since Qt calls the const retrieveData. Text
 * and picture bytes go through fetched, which remembers a failure as well as a success; a picture
 * is fetched behind room for a BMP file header so plainBmp can turn it into a BMP file in place.
 * File lists are fetched, decoded and staged by stagedUris, whose URIs back both file MIME types.
 */
#include "clipboard/host/remote_mime_data.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include "clipboard/host/dib_image.h"
#include "clipboard/host/text_code_page.h"
#include "clipboard/wire/clip_message.h"

namespace zel::clipboard {
namespace {

const QString kText = QStringLiteral("text/plain");
const QString kTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");
const QString kUriList = QStringLiteral("text/uri-list");
// These strings are both what formats() lists and what retrieveData compares against, so each pair
// must stay in step.
const QString kGnomeFiles = QStringLiteral("x-special/gnome-copied-files");
// Qt's quality 80 is zlib's fastest level: a 10 MB picture is encoded many
// times faster than at the default level, for a somewhat larger file.
constexpr int kPngQuality = 80;

std::span<const uint8_t> bytesOf(const QByteArray& bytes) {
  return std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

bool announced(const std::vector<uint16_t>& formats, uint32_t format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace

// A format announced twice would add its types twice, hence removeDuplicates; unknown formats add
// nothing.
QStringList mimeTypesOf(const std::vector<uint16_t>& formats) {
  QStringList types;
  for (uint16_t f : formats) {
    if (f == kFormatText) types << kText << kTextUtf8;
    if (f == kFormatDib) types << kPng << kBmp;
    if (f == kFormatFileList) types << kUriList << kGnomeFiles;
  }
  types.removeDuplicates();
  return types;
}

RemoteMimeData::RemoteMimeData(std::vector<uint16_t> formats, RemoteFetch fetch,
                               StagingArea& staging)
    : formats_(std::move(formats)), fetch_(fetch), staging_(staging) {}

QStringList RemoteMimeData::formats() const {
  // The marker is appended last on every call, even when no announced format maps to a type.
  return mimeTypesOf(formats_) << QString::fromLatin1(kRemoteMarker);
}

bool RemoteMimeData::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

// Any format other than text uses the picture slot, so only text and the picture may be passed
// here. The tried flag is set before fetching, so a failed transfer is not repeated for later
// pastes.
const QByteArray* RemoteMimeData::fetched(uint32_t format) const {
  auto& slot = format == kFormatText ? text_ : dib_;
  bool& tried = format == kFormatText ? textTried_ : dibTried_;
  if (!tried && announced(formats_, format)) {
    tried = true;
    ++fetches_;
    // A picture gets kBmpFileHeaderSize bytes of leading room, left unwritten until plainBmp fills
    // it.
    slot = fetch_.data(format, format == kFormatDib ? kBmpFileHeaderSize : 0);
  }
  return slot ? &*slot : nullptr;
}

std::span<const uint8_t> RemoteMimeData::dib() const {
  const QByteArray* framed = fetched(kFormatDib);
  if (framed == nullptr) return {};
  // Skips the room, so the bitmap is seen the same whether or not plainBmp has already written a
  // file header into it.
  return bytesOf(*framed).subspan(kBmpFileHeaderSize);
}

const QByteArray* RemoteMimeData::plainBmp() const {
  if (fetched(kFormatDib) == nullptr) return nullptr;
  // Decided once per offer; framePlainBmp writes into dib_'s own bytes, so dib_ becomes the BMP
  // file when it returns true.
  if (!plainBmp_) {
    plainBmp_ =
        framePlainBmp(std::span(reinterpret_cast<uint8_t*>(dib_->data()), size_t(dib_->size())));
  }
  return *plainBmp_ ? &*dib_ : nullptr;
}

const QStringList& RemoteMimeData::stagedUris() const {
  // Like fetched, one attempt per offer; a failed list or staging leaves uris_ empty for every
  // later request.
  if (!filesTried_ && announced(formats_, kFormatFileList)) {
    filesTried_ = true;
    ++fetches_;
    const auto list = fetch_.data(kFormatFileList);
    const auto records = list ? decodeFileList(bytesOf(*list)) : std::nullopt;
    if (records) {
      for (const auto& item : staging_.stage(*records, fetch_)) {
        uris_ << QUrl::fromLocalFile(QString::fromStdString(item.string())).toString();
      }
    }
  }
  return uris_;
}

QVariant RemoteMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  // Answers the marker without any transfer.
  if (mimeType == QLatin1String(kRemoteMarker)) return QByteArray("1");
  if (mimeType == kText || mimeType == kTextUtf8) {
    const auto* bytes = fetched(kFormatText);
    if (bytes == nullptr) return {};
    const QString text = QString::fromStdString(utf8FromAgentText(bytesOf(*bytes)));
    // The same decoded text serves both text types; only a QString request gets a QString,
    // anything else UTF-8 bytes.
    if (type.id() == QMetaType::QString) return text;
    return text.toUtf8();
  }
  if (mimeType == kPng || mimeType == kBmp) {
    if (fetched(kFormatDib) == nullptr) return {};
    const bool image = type.id() == QMetaType::QImage;
    // A plain bitmap is a BMP file once its file header is put in front.
    const QByteArray* file = plainBmp();
    // A BMP request for bytes from a plain bitmap is answered with no decoding at all.
    if (mimeType == kBmp && !image && file != nullptr) return *file;
    if (mimeType == kPng && !image && png_) return *png_;
    // Decoding falls back to imageFromDib when the bitmap is not plain; a failed decode answers
    // nothing.
    const QImage decoded = file != nullptr ? QImage::fromData(*file, "BMP") : imageFromDib(dib());
    if (decoded.isNull()) return {};
    if (image) return decoded;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    decoded.save(&buffer, mimeType == kPng ? "PNG" : "BMP", mimeType == kPng ? kPngQuality : -1);
    if (mimeType == kPng) png_ = encoded;  // a program may ask more than once
    return encoded;
  }
  if (mimeType == kUriList || mimeType == kGnomeFiles) {
    const QStringList& uris = stagedUris();
    if (uris.isEmpty()) return {};
    // Each URI is followed by CR LF, the last included: two files give "a\r\nb\r\n".
    if (mimeType == kUriList) return (uris.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
    // "copy" on the first line, then one URI per line, with no newline after the last.
    return (QStringLiteral("copy\n") + uris.join(QLatin1Char('\n'))).toUtf8();
  }
  return {};
}

}  // namespace zel::clipboard
