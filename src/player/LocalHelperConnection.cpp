#include "player/LocalHelperConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

LocalHelperConnection::~LocalHelperConnection() { Close(); }

void LocalHelperConnection::Close() {
    if (socketFd >= 0) close(socketFd);
    socketFd = -1;
}

bool LocalHelperConnection::Connect(const char* host, int32_t port) {
    if (!host || std::strcmp(host, "127.0.0.1") != 0) return false;
    if (port < kLowestPort || port > kHighestPort) return false;
    Close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    socketFd = fd;
    return true;
}
