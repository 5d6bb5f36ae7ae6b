// ztq-bench-udp-echo: the floor of a UDP service on this machine. It answers
// each datagram with as many bytes as the datagram's first two bytes ask
// for (big-endian), the way an SNMP agent waits and answers: select on the
// socket, recvmsg, sendmsg to the sender. walk-vs-snmpd measures its CPU
// time per answer.
//
// usage: ztq-bench-udp-echo PORT      (binds 127.0.0.1:PORT; SIGTERM ends it)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("ztq-bench-udp-echo");
    return 1;
  }
  std::puts("listening");
  std::fflush(stdout);
  static unsigned char in[65536];
  static unsigned char out[65536];
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    if (select(fd + 1, &readable, nullptr, nullptr, nullptr) <= 0) continue;
    sockaddr_in peer{};
    iovec inVector{in, sizeof in};
    msghdr message{};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &inVector;
    message.msg_iovlen = 1;
    ssize_t length = recvmsg(fd, &message, 0);
    if (length < 2) continue;
    size_t reply = (static_cast<size_t>(in[0]) << 8) | in[1];
    iovec outVector{out, reply};
    msghdr answer{};
    answer.msg_name = &peer;
    answer.msg_namelen = message.msg_namelen;
    answer.msg_iov = &outVector;
    answer.msg_iovlen = 1;
    sendmsg(fd, &answer, 0);
  }
}
