#pragma once

#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A list that owns its items: clearing it, deleting an entry or destroying the list destroys
// the items. Copying the list copies every item (items are copy-constructible), so two lists
// never share an item. Items keep their address while they are in the list.
template <class T>
class TCrvObjectList
{
public:
    TCrvObjectList() = default;
    TCrvObjectList(const TCrvObjectList& o) { CopiarDe(o); }
    TCrvObjectList(TCrvObjectList&&) noexcept = default;
    TCrvObjectList& operator=(const TCrvObjectList& o)
    {
        if (this != &o)
            CopiarDe(o);
        return *this;
    }
    TCrvObjectList& operator=(TCrvObjectList&&) noexcept = default;
    ~TCrvObjectList() = default;

    int Count() const { return static_cast<int>(m_itens.size()); }
    void Clear() { m_itens.clear(); }

    // Index outside 0..Count-1: std::out_of_range.
    T& Items(int i) { return *m_itens[Verificar(i)]; }
    const T& Items(int i) const { return *m_itens[Verificar(i)]; }
    T& operator[](int i) { return Items(i); }
    const T& operator[](int i) const { return Items(i); }
    T& GetItem(int i) { return Items(i); }
    // The list owns `item` from now on; the item that was there is destroyed.
    void SetItem(int i, std::unique_ptr<T> item)
    {
        Verificar(i);
        if (!item)
            throw std::invalid_argument("TCrvObjectList: item nulo");
        m_itens[i] = std::move(item);
    }

    void Delete(int i) { m_itens.erase(m_itens.begin() + Verificar(i)); }
    // Inserts a new item before position i (0..Count); the list owns it.
    T& Insert(int i, std::unique_ptr<T> item)
    {
        if (i < 0 || i > Count())
            throw std::out_of_range("TCrvObjectList: índice fora da faixa");
        if (!item)
            throw std::invalid_argument("TCrvObjectList: item nulo");
        return **m_itens.insert(m_itens.begin() + i, std::move(item));
    }
    T& Append(std::unique_ptr<T> item) { return Insert(Count(), std::move(item)); }

    // Iteration over the items themselves.
    template <class P, class V>
    class Iterador
    {
    public:
        explicit Iterador(P p) : m_p(p) {}
        V& operator*() const { return **m_p; }
        V* operator->() const { return m_p->get(); }
        Iterador& operator++() { ++m_p; return *this; }
        bool operator!=(const Iterador& o) const { return m_p != o.m_p; }
        bool operator==(const Iterador& o) const { return m_p == o.m_p; }
    private:
        P m_p;
    };
    using iterator = Iterador<typename std::vector<std::unique_ptr<T>>::iterator, T>;
    using const_iterator = Iterador<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>;
    iterator begin() { return iterator(m_itens.begin()); }
    iterator end() { return iterator(m_itens.end()); }
    const_iterator begin() const { return const_iterator(m_itens.begin()); }
    const_iterator end() const { return const_iterator(m_itens.end()); }

private:
    std::size_t Verificar(int i) const
    {
        if (i < 0 || i >= Count())
            throw std::out_of_range("TCrvObjectList: índice fora da faixa");
        return static_cast<std::size_t>(i);
    }
    void CopiarDe(const TCrvObjectList& o)
    {
        std::vector<std::unique_ptr<T>> novos;
        novos.reserve(o.m_itens.size());
        for (const auto& p : o.m_itens)
            novos.push_back(std::make_unique<T>(*p));
        m_itens = std::move(novos);
    }

    std::vector<std::unique_ptr<T>> m_itens;
};
