#pragma once

#include <exception>
#include <string>

namespace LeptonMini {

// The only exception type of the library; the message is complete and user-readable.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace LeptonMini
