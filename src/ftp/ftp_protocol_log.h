#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

enum class FtpLogDirection { Sent, Received };

// The text exchanged on the control connection, one entry per line: lines
// sent as "->> " and the line, data received as "<<-" and the data. The
// argument of PASS is never kept; it is replaced by asterisks.
class FtpProtocolLog {
public:
    using LineSink = std::function<void(FtpLogDirection, std::string_view line)>;

    // Splits `text` at CR (an LF after the CR dropped, a bare LF also ends a line).
    void sent(std::string_view text);
    void received(std::string_view text);

    // A line of the program's own (a status text), kept as it is.
    void note(std::string_view line);

    void clear() { lines_.clear(); }
    const std::vector<std::string>& lines() const { return lines_; }

    // Called for every line as it is logged, with the line without its prefix
    // (the password already masked). Lets an owner copy the exchange elsewhere.
    void setSink(LineSink sink) { sink_ = std::move(sink); }

    // The oldest half is dropped when the log reaches this many lines, so a
    // long-lived client never grows without bound.
    static constexpr std::size_t kMaxLines = 20000;

private:
    void add(FtpLogDirection direction, std::string_view line);

    std::vector<std::string> lines_;
    LineSink sink_;
};

// A command line as it may be shown: "PASS secret" becomes "PASS ***".
std::string MaskPassword(std::string_view commandLine);

// The free space a server reports in its replies ("... 123456 kBytes
// available"), in bytes; -1 when no line gives a number.
long long FreeSpaceFromLog(const std::vector<std::string>& lines);

} // namespace ulvex
