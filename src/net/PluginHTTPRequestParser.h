#pragma once

#include "PluginHTTPRequest.h"

#include <QByteArray>
#include <QByteArrayView>

namespace qv {

// Reads one request from the bytes of one connection, however they are split.
//
// The bytes are searched once for the blank line that ends the header block (each search
// resumes where the last one stopped), the header block is parsed once, and from then on
// only body bytes are taken: anything past the declared body, such as a pipelined second
// request, is ignored. Limits:
//   - the header block (the bytes before the blank line) at most 32,768 bytes, judged when
//     the blank line arrives;
//   - a declared body of at most 2,097,152 bytes, judged as soon as the header block is read;
//   - at most 2,129,920 bytes in all on the connection.
// A body is declared with Content-Length. Without one, GET, HEAD and DELETE have an empty
// body and any other method is refused (411). Transfer-Encoding, chunked or not, is refused
// (501): no client of these endpoints needs it, and a length that two parsers could read
// differently is how requests get smuggled. So is a second Host line (400).
class PluginHTTPRequestParser {
public:
    static constexpr qsizetype kMaxTotalBytes = 2'129'920;
    static constexpr qsizetype kMaxHeaderBlockBytes = 32'768;
    static constexpr qint64 kMaxBodyBytes = 2'097'152;

    enum class Status {
        incomplete, // more bytes are needed
        complete,   // request() holds the request
        malformed,  // can never become a request: 400
        tooLarge,   // over a limit: 413
        lengthRequired, // a method that may carry a body sent no Content-Length: 411
        notImplemented, // a Transfer-Encoding was declared: 501
    };

    // Takes the next bytes of the connection; after the first status other than incomplete
    // further bytes change nothing.
    Status append(QByteArrayView bytes);

    Status status() const { return m_status; }
    // Whether the header block has been read and accepted.
    bool hasHead() const
    {
        return m_headEnd >= 0 && (m_status == Status::incomplete || m_status == Status::complete);
    }
    // The request so far: method, path and headers once hasHead(), the body once complete.
    const PluginHTTPRequest& request() const { return m_request; }
    PluginHTTPRequest takeRequest() { return std::move(m_request); }
    // How many more bytes the request needs: the rest of the body once the head is accepted,
    // otherwise -1.
    qint64 bytesStillNeeded() const;
    // Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const;

private:
    Status parseHead();

    Status m_status = Status::incomplete;
    QByteArray m_head;          // everything received until the blank line is found
    qsizetype m_scanFrom = 0;   // where the search for the blank line resumes
    qsizetype m_headEnd = -1;   // offset of the blank line, once found
    qint64 m_bodyLength = 0;
    PluginHTTPRequest m_request;
};

} // namespace qv
