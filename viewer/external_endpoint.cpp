#include "viewer/external_endpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/command_ids.h"

namespace zel::viewer {

namespace {

constexpr int kClientTimeoutMs = 5000;
constexpr int kMaxPendingClients = 16;

uint32_t readWord(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[i]);
  return value;
}

void appendWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>(value >> (8 * i));
}

std::string namespaceName() {
  const char* given = std::getenv("ZEL_NAMESPACE");
  return given != nullptr && given[0] != '\0' ? given : "default";
}

// A short exchange with the viewer at `endpoint`: sends `request`, reads
// exactly `replySize` bytes.
bool exchange(const std::filesystem::path& endpoint, const std::string& request, std::string& reply,
              size_t replySize, int timeoutMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (endpoint.native().size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, endpoint.c_str(), endpoint.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size());
  reply.clear();
  while (ok && reply.size() < replySize) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
      ok = false;
      break;
    }
    char chunk[128];
    const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, replySize - reply.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    reply.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string requestHeader(uint32_t message, uint32_t toolIndex) {
  std::string request;
  appendWord(request, message);
  appendWord(request, static_cast<uint32_t>(::getpid()));
  appendWord(request, toolIndex);
  return request;
}

}  // namespace

std::filesystem::path viewerEndpointDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  return base / ("zel-" + std::to_string(::getuid()) + "-" + namespaceName() + ".viewers");
}

std::string endpointDirectoryProblem(const std::filesystem::path& directory) {
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0) {
    return "The folder " + directory.string() + " cannot be used: " + std::strerror(errno) + ".";
  }
  if (!S_ISDIR(st.st_mode)) {
    return "The folder " + directory.string() + " is not a folder of its own (a link or a file).";
  }
  if (st.st_uid != ::getuid()) {
    return "The folder " + directory.string() + " belongs to another user (" +
           std::to_string(st.st_uid) + ").";
  }
  if ((st.st_mode & 077) != 0) {
    return "The folder " + directory.string() + " is open to other users.";
  }
  return {};
}

std::string prepareViewerEndpointDirectory() {
  const std::filesystem::path directory = viewerEndpointDirectory();
  // Made closed from the start: mkdir's mode is reduced by the umask only.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return "The folder " + directory.string() + " cannot be made: " + std::strerror(errno) + ".";
  }
  return endpointDirectoryProblem(directory);
}

std::filesystem::path viewerEndpointPath(int processId) {
  return viewerEndpointDirectory() / ("zelconsole-" + std::to_string(processId));
}

std::vector<std::filesystem::path> listViewerEndpoints() {
  std::vector<std::filesystem::path> endpoints;
  const std::filesystem::path directory = viewerEndpointDirectory();
  if (!endpointDirectoryProblem(directory).empty()) return endpoints;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    if (entry.is_socket(ec) && entry.path().filename().string().starts_with("zelconsole-")) {
      endpoints.push_back(entry.path());
    }
  }
  return endpoints;
}

bool queryViewerAddress(const std::filesystem::path& endpoint, ViewerAddress& answer,
                        int timeoutMs) {
  AddressQueryBlock block{};
  block[0] = 1;
  std::string request = requestHeader(frame_message::kAddressQuery, 0);
  request.append(reinterpret_cast<const char*>(block.data()), block.size());
  std::string reply;
  if (!exchange(endpoint, request, reply, kAddressQuerySize, timeoutMs)) return false;
  if (readWord(reply.data() + 4) != 1) return false;
  const char* text = reply.data() + kAddressQueryTextOffset;
  answer.address.assign(text, strnlen(text, kAddressQueryTextLimit + 1));
  answer.frameWindow = readWord(reply.data() + kAddressQueryFrameOffset);
  return true;
}

bool activateViewerTool(const std::filesystem::path& endpoint, uint32_t toolIndex, int timeoutMs) {
  std::string reply;
  return exchange(endpoint, requestHeader(frame_message::kActivateTool, toolIndex), reply, 4,
                  timeoutMs);
}

ExternalEndpoint::ExternalEndpoint(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

ExternalEndpoint::~ExternalEndpoint() {
  if (server_ != nullptr) {
    server_->close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    // The folder goes with its last viewer (remove() leaves a full one).
    std::filesystem::remove(path_.parent_path(), ignored);
  }
}

bool ExternalEndpoint::listen() {
  path_ = viewerEndpointPath(::getpid());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxPendingClients);
  // A second try covers a folder that the last other viewer removed just as
  // this one made it.
  bool listening = false;
  for (int attempt = 0; attempt < 2 && !listening; ++attempt) {
    if (const std::string problem = prepareViewerEndpointDirectory(); !problem.empty()) {
      std::fprintf(stderr, "zelconsole: other programs cannot reach this viewer. %s\n",
                   problem.c_str());
      return false;
    }
    // A socket left by an earlier process of the same id is stale.
    QLocalServer::removeServer(QString::fromStdString(path_.string()));
    listening = server_->listen(QString::fromStdString(path_.string()));
  }
  if (!listening) return false;
  connect(server_, &QLocalServer::newConnection, this, &ExternalEndpoint::accept);
  return true;
}

void ExternalEndpoint::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
    // A client that says nothing in time is let go.
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
  }
}

void ExternalEndpoint::serve(QLocalSocket* socket) {
  if (socket->bytesAvailable() < static_cast<qint64>(kRequestHeaderSize)) return;
  const QByteArray head = socket->peek(kRequestHeaderSize);
  const uint32_t message = readWord(head.constData());
  if (message == frame_message::kActivateTool) {
    socket->read(kRequestHeaderSize);
    const uint32_t toolIndex = readWord(head.constData() + 8);
    const char ack[4] = {0, 0, 0, 0};
    socket->write(ack, sizeof ack);
    socket->flush();
    if (handlers_.activateTool) handlers_.activateTool(toolIndex);
    socket->disconnectFromServer();
    return;
  }
  if (message != frame_message::kAddressQuery) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < static_cast<qint64>(kRequestHeaderSize + kAddressQuerySize)) {
    return;
  }
  socket->read(kRequestHeaderSize);
  const QByteArray bytes = socket->read(kAddressQuerySize);
  AddressQueryBlock block{};
  std::memcpy(block.data(), bytes.constData(), block.size());
  if (handlers_.addressQuery) handlers_.addressQuery(block);
  socket->write(reinterpret_cast<const char*>(block.data()), block.size());
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace zel::viewer
