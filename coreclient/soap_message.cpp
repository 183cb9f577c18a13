#include "coreclient/soap_message.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace zel::coreclient {

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Walks the answer: Envelope, Body, StartRemoteControlResponse, its two
// fields. Other elements inside the response are skipped, as a SOAP reader
// does with fields it does not know.
class AnswerReader {
 public:
  explicit AnswerReader(std::span<const uint8_t> body)
      : xml_(QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()),
                                     static_cast<qsizetype>(body.size()))) {
    xml_.setNamespaceProcessing(true);
  }

  std::optional<SoapAnswer> read() {
    if (!nextElement() || !is(kEnvelopeNamespace, "Envelope")) return std::nullopt;
    // Optional header, then the body.
    if (!nextElement()) return std::nullopt;
    if (is(kEnvelopeNamespace, "Header")) {
      if (!skipElement() || !nextElement()) return std::nullopt;
    }
    if (!is(kEnvelopeNamespace, "Body")) return std::nullopt;
    if (!nextElement() || !is(service(), "StartRemoteControlResponse")) return std::nullopt;
    std::optional<int32_t> result;
    std::optional<QString> secret;
    while (nextElement()) {
      if (is(service(), "StartRemoteControlResult") && !result) {
        std::optional<QString> text = leafText();
        if (!text) return std::nullopt;
        bool ok = false;
        const int value = text->trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        result = value;
      } else if (is(service(), "secret") && !secret) {
        secret = leafText();
        if (!secret || static_cast<size_t>(secret->size()) > kSecretLimit) return std::nullopt;
      } else if (!skipElement()) {
        return std::nullopt;
      }
    }
    // The rest of the document must hold together too.
    while (!xml_.atEnd()) {
      if (!advance()) return std::nullopt;
    }
    if (xml_.hasError() || !result) return std::nullopt;
    if (*result == 0 && !secret) return std::nullopt;
    SoapAnswer answer;
    answer.result = *result;
    if (secret) answer.secret = secret->toStdString();
    return answer;
  }

 private:
  static QString service() { return qtext(kServiceNamespace); }

  bool is(const QString& space, const char* name) const {
    return xml_.namespaceUri() == space && xml_.name() == QLatin1String(name);
  }
  bool is(const char* space, const char* name) const {
    return is(QString::fromLatin1(space), name);
  }

  // One token; false at an error or a document type declaration, which an
  // answer never needs and which could define entities.
  bool advance() {
    const QXmlStreamReader::TokenType token = xml_.readNext();
    return token != QXmlStreamReader::Invalid && token != QXmlStreamReader::DTD &&
           token != QXmlStreamReader::EntityReference;
  }

  // To the next start element at or below this level; false at the end of
  // the enclosing element, the document or an error.
  bool nextElement() {
    while (!xml_.atEnd()) {
      if (!advance()) return false;
      if (xml_.isStartElement()) return true;
      if (xml_.isEndElement()) return false;
    }
    return false;
  }

  // Past the end of the current element.
  bool skipElement() {
    int depth = 1;
    while (depth > 0) {
      if (xml_.atEnd() || !advance()) return false;
      if (xml_.isStartElement()) ++depth;
      if (xml_.isEndElement()) --depth;
    }
    return true;
  }

  // The text of an element without child elements.
  std::optional<QString> leafText() {
    QString text;
    while (true) {
      if (xml_.atEnd() || !advance()) return std::nullopt;
      if (xml_.isCharacters()) {
        text += xml_.text();
        if (static_cast<size_t>(text.size()) > kSecretLimit) return std::nullopt;
      } else if (xml_.isEndElement()) {
        return text;
      } else if (xml_.isStartElement()) {
        return std::nullopt;
      }
    }
  }

  QXmlStreamReader xml_;
};

}  // namespace

std::string requestEnvelope(std::string_view target) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument();
  xml.writeNamespace(kEnvelopeNamespace, "soap");
  xml.writeNamespace(kInstanceNamespace, "xsi");
  xml.writeNamespace(kSchemaNamespace, "xsd");
  xml.writeNamespace(kEncodingNamespace, "soapenc");
  xml.writeStartElement(kEnvelopeNamespace, "Envelope");
  xml.writeStartElement(kEnvelopeNamespace, "Body");
  xml.writeStartElement("StartRemoteControl");
  xml.writeDefaultNamespace(qtext(kServiceNamespace));
  xml.writeTextElement("target", qtext(target));
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return out.toStdString();
}

std::optional<SoapAnswer> parseSoapAnswer(std::span<const uint8_t> body) {
  return AnswerReader(body).read();
}

}  // namespace zel::coreclient
