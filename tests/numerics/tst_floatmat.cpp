/*
 * Checks the float_mat helpers: construction shapes, transpose, matrix product, lin_solve with one
 * or more right-hand sides, and invert. Results are compared exactly or within 1e-12. A
 * numpy-computed system read from numericsReference checks lin_solve and invert together. Singular
 * systems and inputs of the wrong shape must give NaN matrices shaped like the right-hand side, or
 * empty results, and must not crash.
 */
#include "numerics/floatmat.h"
#include "numerics_refdata.h"

#include <QtTest>

#include <cmath>

namespace {

// Returns true when no element is a number. An empty matrix also passes, so callers check the
// shape separately where it matters.
bool allNaN(const float_mat &X)
{
    for (const auto &row : X)
        for (double v : row)
            if (!std::isnan(v))
                return false;
    return true;
}

} // namespace

// Lets float_mat serve as a QTest data column and be fetched with QFETCH in solve().
Q_DECLARE_METATYPE(float_mat)

class TstFloatMat : public QObject
{
    Q_OBJECT
private slots:
    void shapes()
    {
        // A plain vector becomes a single row, giving a 1 x 3 matrix.
        const float_mat v(std::vector<double>{1, 2, 3});
        QCOMPARE(v.size(), std::size_t(1));
        QCOMPARE(v[0].size(), std::size_t(3));

        float_mat A(2, 3, 0.0);
        A[0] = {1, 2, 3};
        A[1] = {4, 5, 6};
        // Transposing 2 x 3 gives 3 x 2 with T[i][j] = A[j][i], so T[2][1] is A[1][2] = 6.
        const float_mat T = transpose(A);
        QCOMPARE(T.size(), std::size_t(3));
        QCOMPARE(T[0].size(), std::size_t(2));
        QCOMPARE(T[2][1], 6.0);

        // Each entry is a dot product of rows of A: 1*1+2*2+3*3 = 14, 1*4+2*5+3*6 = 32, and
        // 4*4+5*5+6*6 = 77.
        const float_mat P = A * T; // [[14, 32], [32, 77]]
        QCOMPARE(P.size(), std::size_t(2));
        QCOMPARE(P[0][0], 14.0);
        QCOMPARE(P[0][1], 32.0);
        QCOMPARE(P[1][1], 77.0);

        // Outside the shape contract: no crash, recognisable results.
        QVERIFY(transpose(float_mat()).empty());
        // 2 x 3 times 2 x 3 has mismatched inner sizes, so the product must come back empty.
        QVERIFY((A * A).empty());
        QVERIFY((float_mat() * A).empty());
    }

    void solve_data()
    {
        QTest::addColumn<float_mat>("A");
        QTest::addColumn<float_mat>("B");
        QTest::addColumn<float_mat>("X");
        // Each row gives A, B and the exact X with A X = B.
        QTest::newRow("1x1") << float_mat(1, 1, 4.0) << float_mat(1, 1, 2.0) << float_mat(1, 1, 0.5);
        // The zero in the top-left corner forces a row swap before elimination can start.
        QTest::newRow("swap needed")
            << float_mat{{0, 1}, {1, 0}} << float_mat{{2}, {3}} << float_mat{{3}, {2}};
        // The unreduced second column ties (1 vs 1); only the reduced column
        // (0 vs 1) shows that row 2 must be the pivot.
        QTest::newRow("pivot from reduced column")
            << float_mat{{1, 1, 0}, {1, 1, 1}, {0, 1, 1}} << float_mat{{1}, {2}, {3}}
            << float_mat{{-1}, {2}, {1}};
        // Solved column by column: 2a + b = 3 and a + 3b = 4 give 1, 1, while 2a + b = 1 and a +
        // 3b = 2 give 0.2, 0.6.
        QTest::newRow("two right-hand sides")
            << float_mat{{2, 1}, {1, 3}} << float_mat{{3, 1}, {4, 2}}
            << float_mat{{1, 0.2}, {1, 0.6}};
    }
    void solve()
    {
        QFETCH(float_mat, A);
        QFETCH(float_mat, B);
        QFETCH(float_mat, X);
        // R must match X in shape and in every element within 1e-12; a failure message names the
        // element.
        const float_mat R = lin_solve(A, B);
        QCOMPARE(R.size(), X.size());
        for (std::size_t i = 0; i < X.size(); ++i) {
            QCOMPARE(R[i].size(), X[i].size());
            for (std::size_t j = 0; j < X[i].size(); ++j)
                QVERIFY2(std::abs(R[i][j] - X[i][j]) < 1e-12,
                         qPrintable(QString("X[%1][%2] = %3, expected %4").arg(i).arg(j).arg(R[i][j]).arg(X[i][j])));
        }
    }

    void zeroRowGivesNaN()
    {
        // A 1 x 1 zero matrix is singular, so the single result is NaN.
        QVERIFY(allNaN(lin_solve(float_mat(1, 1, 0.0), float_mat(1, 1, 5.0))));
        // The zero third row makes A singular. The result still takes B's 3 x 2 shape, with every
        // entry NaN.
        const float_mat R = lin_solve(float_mat{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}},
                                      float_mat{{1, 2}, {3, 4}, {5, 6}});
        QCOMPARE(R.size(), std::size_t(3));
        QCOMPARE(R[0].size(), std::size_t(2));
        QVERIFY(allNaN(R));
        // Inverting a singular matrix also gives all NaN.
        QVERIFY(allNaN(invert(float_mat{{0, 0}, {1, 2}})));
    }

    void outsideContract()
    {
        // Non-square A and a B of the wrong height: NaN shaped like B, no overrun.
        const float_mat r1 = lin_solve(float_mat{{1, 2, 3}, {4, 5, 6}}, float_mat{{1}, {2}});
        QCOMPARE(r1.size(), std::size_t(2));
        QVERIFY(allNaN(r1));
        QVERIFY(allNaN(lin_solve(float_mat{{1, 0}, {0, 1}}, float_mat{{1}, {2}, {3}})));
        // Empty A and B give an empty result rather than a NaN matrix.
        QVERIFY(lin_solve(float_mat(), float_mat()).empty());
    }

    void invertAndNumpyReference()
    {
        // Inverting the identity must be exact, element for element.
        const float_mat I = invert(float_mat{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                QCOMPARE(I[i][j], i == j ? 1.0 : 0.0);

        const QJsonObject ref = numericsReference().value("linsolve").toObject();
        QVERIFY(!ref.isEmpty());
        // A, B and X are rebuilt row by row from the reference's nested JSON arrays.
        float_mat A, B, X;
        for (const QJsonValue &r : ref.value("A").toArray())
            A.push_back(toVec(r));
        for (const QJsonValue &r : ref.value("B").toArray())
            B.push_back(toVec(r));
        for (const QJsonValue &r : ref.value("X").toArray())
            X.push_back(toVec(r));
        const float_mat R = lin_solve(A, B);
        for (std::size_t i = 0; i < X.size(); ++i)
            for (std::size_t j = 0; j < X[i].size(); ++j)
                QVERIFY(std::abs(R[i][j] - X[i][j]) < 1e-12 * (1 + std::abs(X[i][j])));

        // invert(A) * A must be the identity within 1e-12. P is square, so the loop uses P.size()
        // for both indices.
        const float_mat P = invert(A) * A;
        for (std::size_t i = 0; i < P.size(); ++i)
            for (std::size_t j = 0; j < P.size(); ++j)
                QVERIFY(std::abs(P[i][j] - (i == j ? 1.0 : 0.0)) < 1e-12);
    }
};

VG_TEST_MAIN_CORE(TstFloatMat)
#include "tst_floatmat.moc"
