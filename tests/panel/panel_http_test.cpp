// The panel's HTTP server on a real loopback socket: refusals as HTTP answers, malformed and
// oversized requests, and the event stream's frames.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http_server.h"
#include "panel_fixture.h"

namespace kovractl::panel {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

// Gives each test its own HTTP server on top of the one shared PanelApi. Because the API outlives
// the server, the port and token it accepts are switched to this server in SetUp and switched back
// in TearDown.
class PanelHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<HttpServer>(*PanelEnvironment::api);
        std::string error;
        // Port 0 lets the system pick a free port, so the real number is known only after Listen.
        // Allow therefore comes after it, and before Start, so that requests find the API already
        // expecting this port.
        ASSERT_TRUE(server->Listen(0, &error)) << error;
        PanelEnvironment::api->Allow(server->Port(), PanelEnvironment::kToken);
        server->Start();
    }
    void TearDown() override
    {
        server.reset();
        // Puts back the port that PageRequest writes into its Host. Tests that call the API
        // directly through Ask depend on it.
        PanelEnvironment::api->Allow(PanelEnvironment::kPort, PanelEnvironment::kToken);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    tcp::socket Connect()
    {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server->Port()));
        return socket;
    }

    // Opens a new connection for each request and reads one whole response. The request is taken
    // by value, so callers can keep using theirs.
    http::response<http::string_body> Send(http::request<http::string_body> request)
    {
        tcp::socket socket = Connect();
        // Sets the length header from the body, so it has to run after the body is final and
        // before the write.
        request.prepare_payload();
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        boost::beast::error_code ec;
        http::read(socket, buffer, response, ec);
        // A failed read marks the test as failed but does not stop it; the caller still gets
        // whatever was parsed.
        EXPECT_FALSE(ec) << ec.message();
        return response;
    }

    http::request<http::string_body> Request(http::verb verb, const std::string& target, bool token = true)
    {
        // 11 is how Beast writes HTTP version 1.1. Host carries the port the system chose, as the
        // guard compares both.
        http::request<http::string_body> r{verb, target, 11};
        r.set(http::field::host, Host());
        if (token) r.set("X-Kovra-Token", PanelEnvironment::kToken);
        return r;
    }

    // Nothing runs this context: it only backs the sockets, and the calls on them are blocking
    // ones.
    net::io_context io;
    std::unique_ptr<HttpServer> server;
};

TEST_F(PanelHttp, RefusalsAreJsonAnswers)
{
    auto ok = Send(Request(http::verb::get, "/api/state"));
    EXPECT_EQ(ok.result_int(), 200);
    EXPECT_EQ(ok[http::field::content_type], "application/json");
    EXPECT_EQ(ok[http::field::cache_control], "no-store");
    EXPECT_EQ(ok["Referrer-Policy"], "no-referrer");

    auto noToken = Send(Request(http::verb::get, "/api/state", false));
    EXPECT_EQ(noToken.result_int(), 403);
    EXPECT_EQ(Json::parse(noToken.body())["error"]["kind"], "usage");

    // Token and port are right and only the host name differs, so the 403 can come only from the
    // Host check.
    auto rebound = Request(http::verb::get, "/api/state");
    rebound.set(http::field::host, "attacker.example:" + std::to_string(server->Port()));
    EXPECT_EQ(Send(rebound).result_int(), 403);

    // The page itself loads without a token, unlike the API path above.
    auto page = Send(Request(http::verb::get, "/", false));
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_NE(page["Content-Security-Policy"].find("default-src 'self'"), boost::beast::string_view::npos);
}

TEST_F(PanelHttp, OversizedAndMalformedRequestsLeaveTheServerServing)
{
    auto big = Request(http::verb::post, "/api/level");
    // 70 KiB of spaces is 71680 bytes. The client still expects a complete 413 answer, not a
    // dropped connection.
    big.body() = std::string(70 * 1024, ' ');
    EXPECT_EQ(Send(big).result_int(), 413);

    {
        tcp::socket socket = Connect();
        net::write(socket, net::buffer(std::string("\x16\x03\x01 garbage that is not HTTP\r\n\r\n")));
        std::string reply;
        boost::system::error_code ec;
        char chunk[512];
        // Reads until the server closes the connection or the read fails. Either no reply at all
        // or one that begins with a 400 status line is accepted.
        for (size_t n; (n = socket.read_some(net::buffer(chunk), ec)) > 0 && !ec;) reply.append(chunk, n);
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 400", 0) == 0) << reply;
    }
    // An ordinary request on a new connection shows that neither of the two bad ones stopped the
    // server.
    EXPECT_EQ(Send(Request(http::verb::get, "/api/state")).result_int(), 200);
}

TEST_F(PanelHttp, EventStreamCarriesMeterFramesAndCallbacks)
{
    tcp::socket socket = Connect();
    // The token travels in the query and the header is left off, as with a browser's EventSource,
    // which cannot set headers of its own.
    auto r = Request(http::verb::get, "/api/events?device=render:0&token=" + PanelEnvironment::kToken, false);
    http::write(socket, r);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::empty_body> header;
    // The stream's body has no end to wait for, so only the header is read. The read may already
    // have pulled in the first event bytes; they stay in the buffer and are the start of the text
    // collected below.
    http::read_header(socket, buffer, header);
    ASSERT_EQ(header.get().result_int(), 200);
    EXPECT_EQ(header.get()[http::field::content_type], "text/event-stream");

    // Something the callback hears: the hook switch's notification.
    ASSERT_EQ(Send([&] {
                  // Sent on a second connection while the stream is already open, so the stream is
                  // there to carry the notification this change causes.
                  auto set = Request(http::verb::post, "/api/feature");
                  set.body() = R"({"device": "render:0", "command": "GFSControl", "value": 0})";
                  return set;
              }())
                  .result_int(),
              200);
    std::string text(static_cast<const char*>(buffer.data().data()), buffer.size());
    char chunk[4096];
    boost::system::error_code ec;
    int meters = 0;
    // Stops once three meter frames and a callback have been seen, after 200 reads at the latest.
    // The meters are counted again from the beginning each time, because a marker can be split
    // between two reads.
    for (int i = 0; i < 200 && !ec && (meters < 3 || text.find("event: callback") == std::string::npos); ++i) {
        const size_t n = socket.read_some(net::buffer(chunk), ec);
        text.append(chunk, n);
        meters = 0;
        for (size_t at = 0; (at = text.find("event: meter", at)) != std::string::npos; ++at) ++meters;
    }
    EXPECT_GE(meters, 3) << text;
    EXPECT_NE(text.find("event: callback\ndata: {\"event\":{\"code\":64"), std::string::npos) << text;
    EXPECT_NE(text.find("\"controlKindName\":\"feature switch\""), std::string::npos) << text;
}

}  // namespace
}  // namespace kovractl::panel
