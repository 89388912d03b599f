#pragma once

#include <string>
#include <vector>

namespace ulvex {

// What the service's reports and mails are made with, from the service
// configuration.
struct ReportSettings {
    bool save = true;                 // write report files
    std::string folder;               // report folder
    int removeDays = 10;              // reports older than this are deleted
    bool sendMail = false;
    int internetAccess = 0;           // 0: none; mail only when not 0
    std::string smtpServer;
    std::string sender;
    std::vector<std::string> recipients;
    std::string subject;
    bool debugMode = false;
    std::string programVersion = "??";  // the desktop program's version
    std::string mailFailedText;       // line written when a mail fails
};

} // namespace ulvex
