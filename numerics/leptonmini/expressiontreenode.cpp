/*
 * Implements an owning expression-tree node: each node holds one heap Operation and its children
 * by value. Copying therefore clones the whole subtree, and moving transfers the pointers. Every
 * constructor that takes an operation checks the number of children against it. Equality treats
 * two-child symmetric operations as unordered. assignTags walks a tree bottom-up and gives
 * structurally identical subtrees one integer tag, through a hash index keyed on an operation plus
 * its children's tags. The first node given each tag is recorded in a caller-owned examples list.
 * operator<< prints a fully parenthesised form.
 */
#include "numerics/leptonmini/expressiontreenode.h"

#include "numerics/leptonmini/exception.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <unordered_map>

namespace LeptonMini {

ExpressionTreeNode::ExpressionTreeNode() = default;

ExpressionTreeNode::ExpressionTreeNode(Operation *operation) : m_operation(operation)
{
    checkArguments();
}

ExpressionTreeNode::ExpressionTreeNode(Operation *operation, ExpressionTreeNode child)
    : m_operation(operation)
{
    m_children.reserve(1);
    m_children.push_back(std::move(child));
    checkArguments();
}

ExpressionTreeNode::ExpressionTreeNode(Operation *operation, ExpressionTreeNode child1,
                                       ExpressionTreeNode child2)
    : m_operation(operation)
{
    m_children.reserve(2);
    m_children.push_back(std::move(child1));
    m_children.push_back(std::move(child2));
    checkArguments();
}

ExpressionTreeNode::ExpressionTreeNode(Operation *operation,
                                       const std::vector<ExpressionTreeNode> &children)
    : m_operation(operation), m_children(children)
{
    checkArguments();
}

ExpressionTreeNode::ExpressionTreeNode(Operation *operation,
                                       std::vector<ExpressionTreeNode> &&children)
    : m_operation(operation), m_children(std::move(children))
{
    checkArguments();
}

void ExpressionTreeNode::checkArguments() const
{
    if (static_cast<size_t>(m_operation->getNumArguments()) != m_children.size()) {
        std::string name = m_operation->getName();
        // The caller keeps the operation when construction fails; the destructor does not
        // run for a half-made object, so nothing here deletes it.
        throw Exception("wrong number of arguments to function: " + name);
    }
}

ExpressionTreeNode::ExpressionTreeNode(const ExpressionTreeNode &node)
    : m_operation(node.m_operation ? node.m_operation->clone() : nullptr),
      m_children(node.m_children)
{
}

ExpressionTreeNode::ExpressionTreeNode(ExpressionTreeNode &&node) noexcept
    : m_operation(node.m_operation), m_children(std::move(node.m_children))
{
    // The moved-from node is left with no operation and no children, so its destructor deletes
    // nothing.
    node.m_operation = nullptr;
    node.m_children.clear();
}

ExpressionTreeNode &ExpressionTreeNode::operator=(const ExpressionTreeNode &node)
{
    if (this == &node)
        return *this;
    // Copy first: the source may be one of our own descendants.
    Operation *op = node.m_operation ? node.m_operation->clone() : nullptr;
    std::vector<ExpressionTreeNode> children(node.m_children);
    delete m_operation;
    m_operation = op;
    m_children = std::move(children);
    return *this;
}

ExpressionTreeNode &ExpressionTreeNode::operator=(ExpressionTreeNode &&node) noexcept
{
    if (this == &node)
        return *this;
    // Detach the source before releasing our content: it may live inside that content.
    Operation *op = node.m_operation;
    std::vector<ExpressionTreeNode> children(std::move(node.m_children));
    node.m_operation = nullptr;
    node.m_children.clear();
    delete m_operation;
    m_operation = op;
    m_children = std::move(children);
    return *this;
}

ExpressionTreeNode::~ExpressionTreeNode()
{
    delete m_operation;
}

bool ExpressionTreeNode::operator!=(const ExpressionTreeNode &node) const
{
    // Two empty nodes pass this check and go on to the child comparison, while an empty node never
    // equals one that has an operation.
    if (m_operation == nullptr || node.m_operation == nullptr) {
        if (m_operation != node.m_operation)
            return true;
    } else if (*node.m_operation != *m_operation) {
        return true;
    }
    const auto &a = m_children;
    const auto &b = node.m_children;
    if (a.size() != b.size())
        return true;
    // For a two-child symmetric operation the children may match in either order, so a+b equals
    // b+a; the straight order is tried first.
    if (m_operation != nullptr && m_operation->isSymmetric() && a.size() == 2) {
        if (a[0] == b[0] && a[1] == b[1])
            return false;
        return !(a[0] == b[1] && a[1] == b[0]);
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return true;
    return false;
}

bool ExpressionTreeNode::operator==(const ExpressionTreeNode &node) const
{
    return !(*this != node);
}

namespace {

// Index of the tag examples by operation and child tags, so that finding the matching
// example does not scan the whole list for every node of a large tree.
struct TagKey {
    const ExpressionTreeNode *node;
};

size_t hashDouble(double v)
{
    // -0.0 == 0.0 but their bits differ, so -0 is folded into +0 to keep equal constants in one
    // bucket.
    if (v == 0.0)
        v = 0.0; // -0 equals 0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return std::hash<uint64_t>()(bits);
}

size_t hashOperation(const Operation &op)
{
    // The id is scrambled by a multiplication. Value-carrying operations mix in their value and
    // named ones their name, so operations that compare equal also hash equal.
    size_t h = static_cast<size_t>(op.getId()) * 0x9e3779b97f4a7c15ULL;
    switch (op.getId()) {
    case Operation::CONSTANT:
        return h ^ hashDouble(static_cast<const Operation::Constant &>(op).getValue());
    case Operation::ADD_CONSTANT:
        return h ^ hashDouble(static_cast<const Operation::AddConstant &>(op).getValue());
    case Operation::MULTIPLY_CONSTANT:
        return h ^ hashDouble(static_cast<const Operation::MultiplyConstant &>(op).getValue());
    case Operation::POWER_CONSTANT:
        return h ^ hashDouble(static_cast<const Operation::PowerConstant &>(op).getValue());
    case Operation::VARIABLE:
    case Operation::CUSTOM:
        return h ^ std::hash<std::string>()(op.getName());
    default:
        return h;
    }
}

struct TagKeyHash {
    size_t operator()(const TagKey &k) const
    {
        // Combines the operation hash with the children's tags in order, so the children must
        // already be tagged; f(x, y) and f(y, x) are different keys.
        size_t h = k.node->hasOperation() ? hashOperation(k.node->getOperation()) : 0;
        for (const auto &child : k.node->getChildren())
            h = h * 31 + static_cast<size_t>(child.tag());
        return h;
    }
};

// `a` is the node being tagged, `b` an example: the operation comparison is a's.
struct TagKeyEqual {
    bool operator()(const TagKey &a, const TagKey &b) const
    {
        const auto &ca = a.node->getChildren();
        const auto &cb = b.node->getChildren();
        if (ca.size() != cb.size())
            return false;
        if (a.node->hasOperation() != b.node->hasOperation())
            return false;
        if (a.node->hasOperation() && !(a.node->getOperation() == b.node->getOperation()))
            return false;
        // Children are compared by tag, in order, because their subtrees were already compared
        // when those tags were given.
        for (size_t i = 0; i < ca.size(); ++i)
            if (ca[i].tag() != cb[i].tag())
                return false;
        return true;
    }
};

using TagIndex = std::unordered_map<TagKey, int, TagKeyHash, TagKeyEqual>;

} // namespace

struct TagWalker {
    std::vector<const ExpressionTreeNode *> &examples;
    TagIndex index;

    void walk(const ExpressionTreeNode &node)
    {
        // The walk is post-order: children get their tags before this node's key is built from
        // them.
        const size_t before = examples.size();
        for (const auto &child : node.m_children)
            walk(child);
        // If a child needed a new tag, no existing example can share this node's key. Earlier
        // examples lack that tag, and the new ones lie strictly inside this subtree, so the lookup
        // is skipped.
        if (examples.size() == before) {
            auto it = index.find(TagKey{&node});
            if (it != index.end()) {
                node.m_tag = it->second;
                return;
            }
        }
        // A new tag is the node's index in examples, so examples[t] is the node first given tag t.
        node.m_tag = static_cast<int>(examples.size());
        examples.push_back(&node);
        index.emplace(TagKey{&node}, node.m_tag); // keeps the first example of a key
    }
};

void ExpressionTreeNode::assignTags(std::vector<const ExpressionTreeNode *> &examples) const
{
    // Earlier examples are indexed under their positions, which lets several trees share tags.
    // Those nodes must still be alive with their tags unchanged, because the index hashes and
    // compares through their pointers.
    TagWalker walker{examples, {}};
    for (size_t i = 0; i < examples.size(); ++i)
        walker.index.emplace(TagKey{examples[i]}, static_cast<int>(i));
    walker.walk(*this);
}

std::ostream &operator<<(std::ostream &out, const ExpressionTreeNode &node)
{
    if (!node.hasOperation())
        return out;
    const Operation &op = node.getOperation();
    const auto &children = node.getChildren();
    // Infix operators wrap each operand in parentheses, so nesting shows the tree's shape without
    // precedence rules; a one-child infix operator prints after its operand.
    if (op.isInfixOperator() && children.size() == 2) {
        out << "(" << children[0] << ")" << op.getName() << "(" << children[1] << ")";
    } else if (op.isInfixOperator() && children.size() == 1) {
        out << "(" << children[0] << ")" << op.getName();
    } else {
        // Other operations print as a call with comma-separated arguments, or as a bare name when
        // they have no children.
        out << op.getName();
        if (!children.empty()) {
            out << "(";
            for (size_t i = 0; i < children.size(); ++i) {
                if (i > 0)
                    out << ", ";
                out << children[i];
            }
            out << ")";
        }
    }
    return out;
}

} // namespace LeptonMini
