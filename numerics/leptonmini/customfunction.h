#pragma once

namespace LeptonMini {

// A user-supplied function that expressions may call by name.
class CustomFunction
{
public:
    virtual ~CustomFunction() = default;
    virtual int getNumArguments() const = 0;
    virtual double evaluate(const double *arguments) const = 0;
    // derivOrder holds, per argument, how often to differentiate with respect to it.
    virtual double evaluateDerivative(const double *arguments, const int *derivOrder) const = 0;
    virtual CustomFunction *clone() const = 0;
};

// Stands in for a function whose body is not known yet: only the argument count matters.
class PlaceholderFunction : public CustomFunction
{
public:
    explicit PlaceholderFunction(int numArgs) : m_numArgs(numArgs) {}
    int getNumArguments() const override { return m_numArgs; }
    double evaluate(const double *) const override { return 0.0; }
    double evaluateDerivative(const double *, const int *) const override { return 0.0; }
    CustomFunction *clone() const override { return new PlaceholderFunction(m_numArgs); }

private:
    int m_numArgs;
};

} // namespace LeptonMini
