/* A purchase line of liquefied petroleum gas keeps the shares of gas from petroleum, national and
   imported natural gas its supplier's note states (the fuel group, NT 2016.002), and applying the
   purchase gives them to the product with its ANP code, as the gas's own documents must state
   them. The list trigger is written again from the table's columns, the new ones with them. */
ALTER TABLE COMPRAS_ITENS ADD PGLP NUMERIC(7,4);
ALTER TABLE COMPRAS_ITENS ADD PGNN NUMERIC(7,4);
ALTER TABLE COMPRAS_ITENS ADD PGNI NUMERIC(7,4);
COMMIT;

EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('COMPRAS_ITENS', 'CODIGO');
COMMIT;

SET TERM ^ ;
create or alter procedure SPCOMPRA_ESTOQUE (
  NCOMPRA FINTEIRO,
  ACAO FCODIGO collate WIN_PTBR)
as
  declare variable IDEMPRESA integer;
  declare variable IDPEDIDO integer;
  declare variable VATUALIZADO varchar(30);
  declare variable IDPRODUTO integer;
  declare variable QTD_SALDO numeric(18,4);
  declare variable VL_UNITARIO numeric(18,4);
  declare variable MG_LUCRO numeric(18,2);
  declare variable PRC_VENDA numeric(18,2);
  declare variable DATAENTRADA date;
  declare variable LOTE varchar(30);
  declare variable VALIDADE date;
  declare variable IDNCM varchar(30);
  declare variable IDCEST varchar(30);
  declare variable IDANP varchar(30);
  declare variable INDESCALA varchar(30);
  declare variable QTDE_FRACIONADO numeric(18,4);
  declare variable QUANTIDADE numeric(18,4);
  declare variable DESCONTO_VLR numeric(18,2);
  declare variable DESCONTO_UNIT numeric(18,4);
  declare variable CUSTO numeric(18,4);
  declare variable ACRESCIMO numeric(18,4);
  declare variable PGLP numeric(7,4);
  declare variable PGNN numeric(7,4);
  declare variable PGNI numeric(7,4);
begin
  select EMPRESA, PEDIDOINTERNO, coalesce(ATUALIZADO, 'NAO') from COMPRAS where CODIGO = :NCOMPRA
  into :IDEMPRESA, :IDPEDIDO, :VATUALIZADO;

  if (ACAO = 'BAIXAR' and VATUALIZADO <> 'SIM') then
  begin
    for select IDPRODUTO, QTD_SALDO, VL_UNITARIO, MG_LUCRO, PRC_VENDA, DATAENTRADA, LOTE, VALIDADE,
               IDNCM, IDCEST, IDANP,
               INDESCALA, QTDE_FRACIONADO, QUANTIDADE, DESCONTO_VLR, CUSTO_ACRESCIMO, PGLP, PGNN, PGNI
        from COMPRAS_ITENS where CODIGO = :NCOMPRA
        into :IDPRODUTO, :QTD_SALDO, :VL_UNITARIO, :MG_LUCRO, :PRC_VENDA, :DATAENTRADA, :LOTE, :VALIDADE,
             :IDNCM, :IDCEST, :IDANP,
             :INDESCALA, :QTDE_FRACIONADO, :QUANTIDADE, :DESCONTO_VLR, :ACRESCIMO, :PGLP, :PGNN, :PGNI
    do
    begin
      /* the product is kept per sale unit: a box's price over its fraction, less the line's
         discount share once */
      DESCONTO_UNIT = iif(coalesce(QUANTIDADE, 0) > 0, coalesce(DESCONTO_VLR, 0) / QUANTIDADE, coalesce(DESCONTO_VLR, 0));
      if (coalesce(QTDE_FRACIONADO, 0) > 0) then
        CUSTO = cast(coalesce(VL_UNITARIO, 0) / QTDE_FRACIONADO as numeric(18,4)) - cast(DESCONTO_UNIT / QTDE_FRACIONADO as numeric(18,4))
              + cast(coalesce(ACRESCIMO, 0) / QTDE_FRACIONADO as numeric(18,4));
      else
        CUSTO = coalesce(VL_UNITARIO, 0) - DESCONTO_UNIT + coalesce(ACRESCIMO, 0);
      /* the margin shown is over what the unit cost, the sale price as the item keeps it */
      if (CUSTO > 0 and coalesce(PRC_VENDA, 0) > 0) then
        MG_LUCRO = PRC_VENDA * 100 / CUSTO - 100;
      update CAD_PRODUTOS set ESTOQUESALDO = coalesce(ESTOQUESALDO, 0) + coalesce(:QTD_SALDO, 0) where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_COMPRAS = :CUSTO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_CUSTO = :CUSTO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set MG_LUCRO = :MG_LUCRO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_VENDA = :PRC_VENDA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set DT_ULTIMA_COMPRA = :DATAENTRADA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set LOTE = :LOTE where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set DT_VALIDADE = :VALIDADE where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ATIVO = 'SIM' where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_NCM = :IDNCM where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CEST = :IDCEST where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_ANP = :IDANP where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      /* the gas's shares come with its code, when the supplier's line states them */
      if (trim(IDANP) = '210203001' and coalesce(PGLP, 0) + coalesce(PGNN, 0) + coalesce(PGNI, 0) = 100) then
        update CAD_PRODUTOS set PGLP = :PGLP, PGNN = :PGNN, PGNI = :PGNI where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set INDESCALA = :INDESCALA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set QTD_FRACAO = :QTDE_FRACIONADO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ETQ = 'SIM' where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
    end
    update COMPRAS set ATUALIZADO = 'SIM' where CODIGO = :NCOMPRA;
    update COMPRA_PEDIDOS set EFETIVADO = 'SIM' where CODIGO = :IDPEDIDO;
  end
  else if (ACAO = 'ESTORNAR' and VATUALIZADO = 'SIM') then
  begin
    update COMPRAS set ATUALIZADO = 'NAO' where CODIGO = :NCOMPRA;
    update COMPRA_PEDIDOS set EFETIVADO = 'NAO' where CODIGO = :IDPEDIDO;
    for select IDPRODUTO, QTD_SALDO from COMPRAS_ITENS where CODIGO = :NCOMPRA
        into :IDPRODUTO, :QTD_SALDO
    do
      update CAD_PRODUTOS set ESTOQUESALDO = coalesce(ESTOQUESALDO, 0) - coalesce(:QTD_SALDO, 0) where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
  end
end^
SET TERM ; ^
