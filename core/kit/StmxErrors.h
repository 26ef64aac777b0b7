#pragma once
// Errors of the engines and readers. The message is the text the user sees,
// word for word; the UI layer shows it and ends the job.
#include <stdexcept>
#include <string>

// A job fails with this message; the program goes on.
class StmxError : public std::runtime_error {
public:
    explicit StmxError(const std::string& message) : std::runtime_error(message) {}
};

// Missing or unusable system data at start-up: the program shows the message
// and ends.
class StmxFatalError : public StmxError {
public:
    using StmxError::StmxError;
};

// What the user gave or asked, refused by a job before it writes anything
// (an output that would replace an input of the job, a file that may not
// be replaced): the job ends with this message, shown as a warning.
class StmxRefusal : public StmxError {
public:
    using StmxError::StmxError;
};

// One input that a batch refuses (its values do not fit the job's
// settings): the batch notes the message and goes on with the next file.
class StmxFileRefusal : public StmxRefusal {
public:
    using StmxRefusal::StmxRefusal;
};

// A size or index mismatch between operands of a vector/matrix routine: a
// programming error or an inconsistent file, never an out-of-bounds access.
class DimensionError : public StmxError {
public:
    using StmxError::StmxError;
};
