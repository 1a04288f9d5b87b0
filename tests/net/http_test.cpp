/*
 * Drives http_request and http_download against small loopback servers and checks what comes back
 * as well as what went over the wire. A test gives the server a handler that returns a prepared
 * reply, makes the request, then reads the result and often the requests the server recorded. Any
 * complete answer is a result with its own status, even a 404 or 500, while a failed exchange has
 * status 0 and an error text. Downloads go to a file descriptor that the test opens and closes
 * itself, so the bytes on disk can be compared with the count reported. The last tests cover
 * redirects between TLS and clear text, and process exit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "net/http.h"

namespace vl::net {
namespace {

// The loopback server is reached directly even where a proxy is configured.
const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;

TEST(HttpClient, ReturnsTheAnswerWhateverItsStatus) {
    struct Case {
        const char* what;
        HttpReply reply;
        std::string body;
    };
    HttpReply not_found;
    not_found.status = 404;
    not_found.content_type = "text/html; charset=utf-8";
    not_found.body = "<html>missing</html>";
    HttpReply empty;
    empty.body = "";
    HttpReply binary;
    // The length is given because the bytes include zeros; a client that treated the body as a C
    // string would return one byte of the five.
    binary.body = std::string("\x08\x00\xff\x00\x12", 5);
    HttpReply chunked;
    chunked.chunked = true;
    chunked.body = "0123456789abcdef";
    // The sixteen characters are sent three times without an announced length, so the client has
    // to join 48 bytes from chunks.
    chunked.repeat = 3;
    HttpReply no_type;
    no_type.content_type = "";
    no_type.status = 500;
    no_type.body = "oops";
    const Case cases[] = {
        {"404 with HTML", not_found, "<html>missing</html>"},
        {"200 with nothing", empty, ""},
        {"binary body with zero bytes", binary, std::string("\x08\x00\xff\x00\x12", 5)},
        {"chunked body", chunked, "0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"500 without a content type", no_type, "oops"},
    };
    for (const Case& c : cases) {
        // The handler refers to the case instead of copying it, which is sound because the server
        // is destroyed at the end of each turn.
        HttpServer server([&](const HttpRequest&) { return c.reply; });
        // The last two arguments are the time-out in seconds and the switch that turns certificate
        // checks off; it matters only for the TLS tests.
        const HttpResult r = http_request("GET", server.url() + "/x", {}, "", 10, false);
        EXPECT_EQ(r.status, c.reply.status) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.content_type, c.reply.content_type) << c.what;
        EXPECT_EQ(r.error, "") << c.what;
    }
}

TEST(HttpClient, SendsTheRequestAsGiven) {
    // The reply's body is the path that was asked for, so the caller can tell which address
    // finally answered after a redirect.
    HttpServer server([](const HttpRequest& request) {
        HttpReply reply;
        if (request.path == "/old") {
            reply.status = 302;
            reply.headers.push_back({"Location", "/new"});
        }
        reply.body = request.path;
        return reply;
    });
    const std::string body("\x08\x01\x00\x02", 4);
    // Each odd line has one expected fate: padding is trimmed, a line without a colon or with a
    // line break inside is dropped whole, the last of two equal names wins, and an empty value
    // still goes out. libcurl left to itself drops a header given as a name and a bare colon.
    const std::vector<std::string> headers = {
        "X-Trim:   padded value  ", "no colon here", "X-Split: a\rInjected: b", "X-Twice: first", "X-Twice: second", "X-Empty:",
        "Content-Type: application/x-protobuf; revision=12056",
    };
    HttpResult r = http_request("POST", server.url() + "/method/a?b=1", headers, body, 10, false);
    EXPECT_EQ(r.status, 200);
    r = http_request("GET", server.url() + "/resource/c", {"Accept: x/y"}, "", 10, false);
    EXPECT_EQ(r.status, 200);
    r = http_request("GET", server.url() + "/old", {}, "", 10, false);
    EXPECT_EQ(r.status, 200) << "redirects are followed";
    EXPECT_EQ(r.body, "/new");

    const std::vector<HttpRequest> seen = server.requests();
    // Three calls make four requests, because following /old to /new is a request of its own.
    ASSERT_EQ(seen.size(), 4u);
    const HttpRequest& post = seen[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/method/a?b=1");
    EXPECT_EQ(post.body, body);
    EXPECT_EQ(post.header("X-Trim"), "padded value");
    EXPECT_EQ(post.header("X-Twice"), "second");
    EXPECT_TRUE(post.has_header("X-Empty"));
    EXPECT_EQ(post.header("Content-Type"), "application/x-protobuf; revision=12056");
    EXPECT_FALSE(post.has_header("Expect")) << "no 100-continue round trip";
    for (const auto& field : post.headers) EXPECT_EQ(field.first.find("no colon"), std::string::npos);
    EXPECT_FALSE(post.has_header("X-Split")) << "a line break inside a header line is not sent";
    EXPECT_FALSE(post.has_header("Injected"));
    // Looking a header up by name gives one value and would hide a second field, so the fields are
    // counted as well.
    int twice = 0;
    for (const auto& field : post.headers) twice += field.first == "X-Twice";
    EXPECT_EQ(twice, 1);

    const HttpRequest& get = seen[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_FALSE(get.has_body) << "a GET sends no body at all";
    EXPECT_EQ(get.header("Accept"), "x/y");
}

// A server that moves a request elsewhere gets it there whole: the method and the body go along, whatever the
// redirect's status, so that the answer counted is the answer to what was sent. The target answers a GET with
// an empty 200, which a request that lost its body along the way would take for its own answer.
TEST(HttpClient, ARedirectedRequestKeepsItsMethodAndBody) {
    HttpServer server([](const HttpRequest& request) {
        HttpReply reply;
        // rfind with position 0 tests for a prefix: it can match only at the very start of the
        // path.
        if (request.path.rfind("/ok/", 0) == 0) {
            // The 201 and the echoed method and body appear only if neither changed on the way. A
            // request turned into a GET would end in an ordinary 200, which the checks below tell
            // apart.
            reply.status = request.method == "GET" ? 200 : 201;
            reply.body = request.method == "GET" ? "" : request.method + " " + request.body;
            return reply;
        }
        // The first path part is the status to answer with: /303/method/save_game_result gives 303
        // and points to /ok/303/method/save_game_result.
        reply.status = std::atoi(request.path.substr(1, 3).c_str());
        reply.headers.push_back({"Location", "/ok" + request.path});
        return reply;
    });
    const std::string body("\x08\x01\x00\x02save", 8);
    // By default libcurl turns a POST into a GET on 301, 302 and 303 and keeps it on 307 and 308,
    // so the first three are where the body could be lost.
    for (const char* method : {"POST", "PUT"})
        for (int status : {301, 302, 303, 307, 308}) {
            SCOPED_TRACE(std::string(method) + " " + std::to_string(status));
            const std::string path = "/" + std::to_string(status) + "/method/save_game_result";
            const HttpResult r = http_request(method, server.url() + path, {"Content-Type: application/x-protobuf"},
                                              body, 10, false);
            EXPECT_EQ(r.status, 201) << r.error;
            EXPECT_EQ(r.body, std::string(method) + " " + body);
            const HttpRequest moved = server.requests().back();
            EXPECT_EQ(moved.target, "/ok" + path);
            EXPECT_EQ(moved.header("Content-Type"), "application/x-protobuf");
        }
}

TEST(HttpClient, FailuresComeBackAsStatusZeroWithAText) {
    // The URL is refused before a connection is tried, with the whole text in the message. The
    // second one is well formed, but its scheme is not among those the client accepts.
    EXPECT_EQ(http_request("GET", "not a url", {}, "", 5, false).error, "bad URL not a url");
    EXPECT_EQ(http_request("GET", "ftp://127.0.0.1/x", {}, "", 5, false).error, "bad URL ftp://127.0.0.1/x");

    const HttpResult refused =
        http_request("GET", "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/", {}, "", 5, false);
    EXPECT_EQ(refused.status, 0);
    // Errors that come from libcurl carry its code in this form, which tells them from the
    // client's own texts, such as the one for a bad URL.
    EXPECT_NE(refused.error.find("(curl "), std::string::npos) << refused.error;
    EXPECT_TRUE(refused.body.empty());

    struct Case {
        const char* what;
        HttpReply reply;
        double timeout;
    };
    HttpReply dropped;
    dropped.drop = true;
    HttpReply silent;
    silent.silent = true;
    HttpReply short_body;
    short_body.body = "abc";
    // The server announces 100 bytes, sends 3 and ends. The three bytes must not come back as an
    // answer, since a caller could not see that the rest is missing.
    short_body.claimed_length = 100;
    HttpReply elsewhere;
    elsewhere.status = 302;
    elsewhere.headers.push_back({"Location", "file:///etc/passwd"});
    HttpReply huge_claim;
    huge_claim.body = "abc";
    // One byte above what may be held in memory, though only three bytes are really there.
    huge_claim.claimed_length = int64_t(kHttpBodyLimit) + 1;
    const Case cases[] = {
        {"connection closed without an answer", dropped, 10},
        {"server that never answers", silent, 0.3},
        {"body shorter than announced", short_body, 10},
        {"redirect to something other than http", elsewhere, 10},
        {"announced body above the limit", huge_claim, 10},
    };
    for (const Case& c : cases) {
        HttpServer server([&](const HttpRequest&) { return c.reply; });
        const HttpResult r = http_request("GET", server.url() + "/", {}, "", c.timeout, false);
        // All five failures look the same to the caller: status 0, a text, and neither body nor
        // content type, even where part of an answer had arrived.
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_TRUE(r.body.empty()) << c.what;
        EXPECT_TRUE(r.content_type.empty()) << c.what;
    }
}

// A gzip body whose unpacked size passes the limit: the decoded bytes are what is bounded.
std::string gzip_of_zeros(size_t size) {
    z_stream z{};
    // The 31 is zlib's largest window, 15, plus 16 to ask for a gzip wrapper instead of a zlib
    // one.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string chunk(size_t(1) << 20, '\0');
    std::string out;
    char buffer[65536];
    // One block of a mebibyte is fed again and again, so the input needs no more memory for a
    // large size. For 1000 a single turn takes 1000 bytes and finishes at once. A size of 0 skips
    // the loop and gives an empty string, not an empty gzip stream.
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(chunk.size(), size - done);
        done += n;
        // The cast is needed where zlib declares its input pointer without const; deflate only
        // reads from it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = uInt(n);
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        // A buffer filled to the end means that more output may be waiting, so deflate is called
        // again until it leaves room. Stopping earlier would lose bytes, on the final flush above
        // all.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

TEST(HttpClient, RefusesAnUnpackedBodyBeyondTheLimit) {
    HttpReply reply;
    reply.headers.push_back({"Content-Encoding", "gzip"});
    // The unpacked size is one byte over the limit, while the packed body on the wire is far
    // smaller, so its announced length cannot be what gets it refused.
    reply.body = gzip_of_zeros(kHttpBodyLimit + 1);
    HttpServer server([&](const HttpRequest&) { return reply; });
    const HttpResult r = http_request("GET", server.url() + "/", {}, "", 60, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("answer larger than"), std::string::npos) << r.error;
    EXPECT_TRUE(r.body.empty());

    // The handler reads reply by reference, so the same server now sends the small body. The first
    // request has ended by this point, so nothing else is reading it.
    reply.body = gzip_of_zeros(1000);
    const HttpResult small = http_request("GET", server.url() + "/", {}, "", 60, false);
    EXPECT_EQ(small.body, std::string(1000, '\0')) << "a packed answer comes back unpacked";
}

// A download goes to the caller's file and is bounded by the caller's limit alone, above or below the limit
// of answers held in memory.
TEST(HttpClient, DownloadsIntoAFileUpToTheCallersLimit) {
    test::TempDir dir;
    const std::string block(1 << 20, 'b');
    struct Case {
        const char* what;
        HttpReply reply;
        int64_t limit;
        int status;       // 0: refused
        int64_t written;  // bytes in the file afterwards; -1: any number up to the limit
    };
    HttpReply exact;
    exact.body = "0123456789";
    HttpReply chunked = exact;
    chunked.chunked = true;
    HttpReply missing;
    missing.status = 404;
    missing.body = "gone";
    HttpReply large;
    large.body = block;
    // The limit in whole mebibytes plus two, in blocks of one mebibyte, is above the limit even if
    // that is not a round number of mebibytes.
    large.repeat = (kHttpBodyLimit >> 20) + 2;
    const int64_t large_size = int64_t(block.size() * large.repeat);
    HttpReply packed;
    packed.headers.push_back({"Content-Encoding", "gzip"});
    packed.body = gzip_of_zeros(100000);
    // An announced length over the limit is refused before a byte is written, hence 0. A chunked
    // or packed body shows its size only as it arrives, so part of it may be in the file by then,
    // which the -1 allows for.
    const Case cases[] = {
        {"a body of exactly the limit", exact, 10, 200, 10},
        {"a chunked body of exactly the limit", chunked, 10, 200, 10},
        {"an answer other than 200, kept for the caller to judge", missing, 10, 404, 4},
        {"a body larger than answers held in memory", large, large_size, 200, large_size},
        {"an announced body one byte over the limit", exact, 9, 0, 0},
        {"a chunked body one byte over the limit", chunked, 9, 0, -1},
        {"a large body one byte over the limit", large, large_size - 1, 0, -1},
        {"a packed body whose unpacked bytes pass the limit", packed, 99999, 0, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        HttpServer server([&](const HttpRequest&) { return c.reply; });
        const std::string path = dir.file("download" + std::to_string(n++));
        // O_EXCL makes the open fail if the name is already taken, so each case starts with an
        // empty file of its own.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << c.what;
        const HttpResult r = http_download(server.url() + "/", {"Accept: x/y"}, fd, c.limit, 60, false);
        ::close(fd);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
        EXPECT_TRUE(r.body.empty()) << c.what;
        EXPECT_EQ(server.requests().at(0).header("Accept"), "x/y") << c.what;
        const std::string file = test::read_text(path).value_or("?");
        // The reported count must match the disk after a failure too. An unreadable file reads as
        // one character and would not pass for an empty one.
        EXPECT_EQ(r.saved, int64_t(file.size())) << c.what;
        if (c.status == 0) {
            EXPECT_NE(r.error.find("answer larger than " + std::to_string(c.limit) + " bytes"), std::string::npos)
                << c.what << ": " << r.error;
            EXPECT_LE(r.saved, c.limit) << c.what;
        } else {
            EXPECT_EQ(r.error, "") << c.what;
        }
        if (c.written >= 0) {
            EXPECT_EQ(r.saved, c.written) << c.what;
        }
        if (c.status == 200) {
            // The contents are compared as well as the length, since a block written twice or out
            // of place could still give the right size.
            EXPECT_EQ(file, c.written == large_size ? std::string(size_t(large_size), 'b') : c.reply.body) << c.what;
        }
    }
    // The body that went into a file above is asked for with http_request here and refused, so the
    // two limits are separate.
    HttpServer server([&](const HttpRequest&) { return large; });
    EXPECT_NE(http_request("GET", server.url() + "/", {}, "", 60, false).error.find("answer larger than"),
              std::string::npos)
        << "answers held in memory keep their limit";

    // A file that cannot take the body fails the request.
    const std::string path = dir.file("read-only");
    test::write_text(path, "");
    // The descriptor is open for reading only, so writing the body to it fails whatever user runs
    // the test.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const HttpResult unwritable = http_download(server.url() + "/", {}, fd, large_size, 60, false);
    ::close(fd);
    EXPECT_EQ(unwritable.status, 0);
    EXPECT_NE(unwritable.error.find("could not write the answer"), std::string::npos) << unwritable.error;
}

// A download that stalls (no answer at all, a part of the body and then nothing, or a trickle of a byte now and
// then) fails at its stall bound with libcurl's line, long before its time-out, and says what it wrote; one
// whose caller cancels it ends there, whatever its bounds.
TEST(HttpClient, ADownloadThatStallsFailsAtItsBoundAndACancelledOneEndsThere) {
    test::TempDir dir;
    HttpReply silent;
    silent.silent = true;
    HttpReply part;
    part.body = std::string(5000, 'p');
    part.stall_after = 1200;
    HttpReply trickle;
    trickle.body = std::string(100, 't');
    // One byte every 300 ms is about three a second, and all 100 would take 30 seconds. The line
    // is never silent for a whole second, so only a bound on the rate catches this case.
    trickle.byte_pause_ms = 300;
    struct Case {
        const char* what;
        HttpReply reply;
        int64_t written;
    };
    // The trickle has no fixed count, because how many bytes arrive before the bound strikes
    // depends on timing.
    const Case cases[] = {{"no answer", silent, 0}, {"a part, then nothing", part, 1200}, {"a trickle", trickle, -1}};
    int n = 0;
    for (const Case& c : cases) {
        HttpServer server([&](const HttpRequest&) { return c.reply; });
        const std::string path = dir.file("stalled" + std::to_string(n++));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        HttpProgress progress;
        // Fewer than 500 bytes a second over one second counts as stalled.
        progress.stall_rate = 500;
        progress.stall_seconds = 1;
        const HttpResult r = http_download(server.url() + "/", {}, fd, 10000, 600, false, &progress);
        ::close(fd);
        EXPECT_EQ(r.status, 0) << c.what;
        // libcurl uses code 28 for the overall time-out as well, so the words are checked too:
        // they show that it was the rate that ended the download.
        EXPECT_NE(r.error.find("too slow"), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find("(curl 28)"), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(progress.received.load(), r.saved) << c.what;
        EXPECT_EQ(r.saved, int64_t(test::read_text(path).value_or("?").size())) << c.what;
        if (c.written >= 0) EXPECT_EQ(r.saved, c.written) << c.what;
    }

    // Cancelled while it waits on a server that never answers, with the default bounds (half a minute's stall).
    HttpServer server([&](const HttpRequest&) { return silent; });
    const std::string path = dir.file("cancelled");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    HttpProgress progress;
    HttpResult cancelled;
    // The download blocks until it ends, so it runs on a second thread while this one cancels it
    // through the shared progress object.
    std::thread download([&] { cancelled = http_download(server.url() + "/", {}, fd, 10000, 600, false, &progress); });
    // Waits until the server has seen the request, so that the cancel meets a transfer under way
    // and not one that has yet to begin. The count ends the wait after a minute or so if no
    // request arrives.
    for (int i = 0; i < 60000 && server.request_count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    progress.cancel = true;
    // The join comes before the result is read and the descriptor closed: the thread writes the
    // one without a lock and uses the other until it returns.
    download.join();
    ::close(fd);
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_EQ(cancelled.error, "cancelled");
}

TEST(HttpClient, ChecksServerCertificatesUnlessInsecure) {
    // The true at the end makes this a TLS server, with a certificate signed by itself.
    HttpServer server([](const HttpRequest&) {
        HttpReply reply;
        reply.body = "secret";
        return reply;
    }, true);
    const HttpResult checked = http_request("GET", server.url() + "/", {}, "", 10, false);
    EXPECT_EQ(checked.status, 0) << "a self-signed certificate is refused by default";
    EXPECT_FALSE(checked.error.empty());
    EXPECT_TRUE(checked.body.empty());

    // The same server answers once checks are off, so the first failure was due to the certificate
    // and not to the connection.
    const HttpResult trusting = http_request("GET", server.url() + "/", {}, "", 10, true);
    EXPECT_EQ(trusting.status, 200) << trusting.error;
    EXPECT_EQ(trusting.body, "secret");
    EXPECT_EQ(server.request_count(), 1u) << "the refused handshake never reached a request";
}

TEST(HttpClient, ARequestBegunOverTlsFollowsNoRedirectIntoClearText) {
    // The two target servers are started first because their addresses go into the redirects of
    // the third.
    HttpServer clear([](const HttpRequest& request) {
        HttpReply reply;
        reply.body = "clear " + request.path;
        return reply;
    });
    HttpServer tls_target([](const HttpRequest& request) {
        HttpReply reply;
        reply.body = "tls " + request.path;
        return reply;
    }, true);
    const std::string to_clear = clear.url() + "/card", to_tls = tls_target.url() + "/card";
    HttpServer tls([&](const HttpRequest& request) {
        HttpReply reply;
        reply.status = 302;
        reply.headers.push_back({"Location", request.path == "/down" ? to_clear : to_tls});
        return reply;
    }, true);

    // Certificate checks are off here, so a self-signed certificate cannot be the cause of the
    // failure; what is left is the step down to clear text. The header and the body give the
    // request something that must not leak.
    const HttpResult down = http_request("POST", tls.url() + "/down", {"X-Code: 12345678901234567890"}, "x", 10, true);
    EXPECT_EQ(down.status, 0) << down.body;
    EXPECT_FALSE(down.error.empty());
    EXPECT_EQ(clear.request_count(), 0u) << "nothing of the request reached the clear-text server";

    const HttpResult across = http_request("GET", tls.url() + "/across", {}, "", 10, true);
    EXPECT_EQ(across.status, 200) << across.error;
    EXPECT_EQ(across.body, "tls /card") << "a redirect that stays on TLS is followed";

    // The opposite direction is allowed, since moving from clear text to TLS exposes nothing more
    // than the first request did.
    HttpServer plain([&](const HttpRequest&) {
        HttpReply reply;
        reply.status = 302;
        reply.headers.push_back({"Location", to_tls});
        return reply;
    });
    const HttpResult up = http_request("GET", plain.url() + "/", {}, "", 10, true);
    EXPECT_EQ(up.body, "tls /card") << "a clear-text request may go on over TLS";
}

// Requests run on threads that may outlive the main thread: when the process exits under one, the TLS library
// must not have cleaned itself up yet. The probe, an exit handler registered before the first request, runs
// after any handler that request's set-up registered, and finds the library still up.
TEST(HttpClient, TheTlsLibraryStaysUpWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, in which nothing set the library up
    // Exit handlers run in reverse order, so the probe, registered first, runs last.
    // OPENSSL_init_crypto returns 1 while the library is usable and fails after its clean-up; the
    // probe turns that into exit code 0 or 1. It leaves through _exit because calling exit again
    // inside a handler is undefined. The 2 would be seen only if the probe had not run.
    EXPECT_EXIT(
        {
            std::atexit([] { _exit(OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 1); });
            http_request("GET", "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/", {}, "", 5, false);
            std::exit(2);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vl::net
