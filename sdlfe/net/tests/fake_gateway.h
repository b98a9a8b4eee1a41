/*
 * Runs a small HTTP server on its own thread, which takes one connection at a time: it reads the
 * request, sends one reply and closes. A GET yields the description and any other request is
 * matched by action name. The test's thread steers the replies and reads the results while the
 * server runs, so what both threads touch is atomic or under the mutex.
 */
#pragma once
// A home router's UPnP side on 127.0.0.1: it serves a root description with
// one WAN IP connection service and answers its SOAP actions. Tests set the
// outside address and which actions it refuses, and read what it was asked.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv3test {

// The thread holds this object's address, so the object must stay where it was built until its
// destructor has joined the thread.
class FakeGateway {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname reads back for
    // root_url(). The thread starts last, when the port is known and the listener is open, so a
    // client may connect as soon as the constructor returns.
    explicit FakeGateway(std::string external) : external_(std::move(external)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // The listener is closed only after the join, so serve() never polls a closed descriptor. The
    // join waits for a request in progress to end.
    ~FakeGateway() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    std::string root_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml"; }
    // The SOAP actions asked, each with its lease when it has one ("Add 3600", "Delete").
    std::vector<std::string> actions() {
        // Returns a copy, since the server thread may append while the caller looks at the list.
        std::lock_guard<std::mutex> g(lock_);
        return actions_;
    }
    // How often the outside address was asked for.
    std::atomic<int> external_asked{0};
    // Refusing changes only the reply: the action is still recorded. A test may switch either flag
    // between requests.
    std::atomic<bool> refuse_add{false};
    std::atomic<bool> refuse_delete{false};

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms limit is what lets the loop notice stop_ when no client connects.
            if (poll(&p, 1, 20) <= 0) continue;
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            answer(c, read_request(c));
            close(c);
        }
    }

    // Returns once the blank line and the whole body are in. Without a length field the body
    // counts as 0 bytes, so a GET ends at its blank line. If the client closes or sends nothing
    // for 2 s, whatever has arrived is returned.
    static std::string read_request(int c) {
        std::string in;
        char buffer[4096];
        for (;;) {
            const auto head = in.find("\r\n\r\n");
            if (head != std::string::npos) {
                std::size_t length = 0;
                const auto at = in.find("Content-Length:");
                const auto at_lower = in.find("content-length:");
                const auto field = at != std::string::npos ? at : at_lower;
                // Both spellings of the field name are 15 characters long; stoul skips the space
                // after it and stops at the line's end.
                if (field != std::string::npos) length = std::stoul(in.substr(field + 15));
                // With the blank line found at 180 and a length of 300, the request is whole at
                // 484 bytes.
                if (in.size() >= head + 4 + length) return in;
            }
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return in;
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return in;
            in.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Finds only an opening tag without attributes and takes the text up to the next '<'. For
    // NewExternalPort, 15 characters, the value starts 17 after the tag's '<'. A missing element
    // gives an empty string.
    static std::string value_of(const std::string& body, const std::string& element) {
        const auto open = body.find("<" + element + ">");
        if (open == std::string::npos) return {};
        const auto start = open + element.size() + 2;
        return body.substr(start, body.find('<', start) - start);
    }

    void reply(int c, int code, const std::string& body) {
        const std::string head = "HTTP/1.1 " + std::to_string(code) +
                                 (code == 200 ? " OK" : " Internal Server Error") +
                                 "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string all = head + body;
        // MSG_NOSIGNAL keeps a client that has already hung up from ending the test process with
        // SIGPIPE.
        send(c, all.data(), all.size(), MSG_NOSIGNAL);
    }

    static std::string envelope(const std::string& inner) {
        return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
               inner + "</s:Body></s:Envelope>";
    }

    void answer(int c, const std::string& request) {
        static const std::string service = "urn:schemas-upnp-org:service:WANIPConnection:1";
        // The path is not looked at, so a GET of any path gets the description.
        if (request.rfind("GET", 0) == 0) {
            reply(c, 200,
                  "<?xml version=\"1.0\"?><root "
                  "xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>http://127.0.0.1:" +
                      std::to_string(port_) +
                      "/</URLBase><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</"
                      "deviceType>"
                      "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
                      "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</"
                      "deviceType>"
                      "<serviceList><service><serviceType>" +
                      service +
                      "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
                      "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
                      "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList></device>"
                      "</deviceList></device></root>");
            return;
        }
        // Sends a SOAP fault with status 500 and UPnP error 718, whichever action is refused.
        const auto refused = [&] {
            reply(c, 500,
                  envelope(
                      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>718</errorCode>"
                      "<errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail>"
                      "</s:Fault>"));
        };
        if (request.find("#GetExternalIPAddress") != std::string::npos) {
            // Counted here only; this action does not appear in actions().
            ++external_asked;
            reply(c, 200,
                  envelope("<u:GetExternalIPAddressResponse xmlns:u=\"" + service +
                           "\"><NewExternalIPAddress>" + external_ +
                           "</NewExternalIPAddress></u:GetExternalIPAddressResponse>"));
        } else if (request.find("#AddPortMapping") != std::string::npos) {
            record("Add " + value_of(request, "NewLeaseDuration") + " " +
                   value_of(request, "NewExternalPort") + " " + value_of(request, "NewInternalClient") + " " +
                   value_of(request, "NewPortMappingDescription"));
            if (refuse_add) return refused();
            reply(c, 200, envelope("<u:AddPortMappingResponse xmlns:u=\"" + service + "\"/>"));
        } else if (request.find("#DeletePortMapping") != std::string::npos) {
            record("Delete " + value_of(request, "NewExternalPort"));
            if (refuse_delete) return refused();
            reply(c, 200, envelope("<u:DeletePortMappingResponse xmlns:u=\"" + service + "\"/>"));
        } else {
            // An unknown action gets the same fault and leaves no record.
            refused();
        }
    }

    void record(std::string action) {
        std::lock_guard<std::mutex> g(lock_);
        actions_.push_back(std::move(action));
    }

    // Set before the thread starts and not changed afterwards, so the server thread reads it
    // without the lock; the same holds for port_.
    std::string external_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> actions_;
};

}  // namespace kv3test
