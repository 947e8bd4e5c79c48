SET TERM ^ ;
/* Applies a purchase to stock ('BAIXAR') or reverses it ('ESTORNAR'). A purchase
   already applied is not applied again, and one not applied is not reversed, so
   the stock is never moved twice. */
create or alter procedure SPCOMPRA_ESTOQUE (
  NCOMPRA FINTEIRO,
  ACAO FCODIGO collate WIN_PTBR)
as
  declare variable IDEMPRESA integer;
  declare variable IDPEDIDO integer;
  declare variable VATUALIZADO varchar(30);
  declare variable IDPRODUTO integer;
  declare variable QTD_SALDO numeric(18,2);
  declare variable VL_UNITARIO numeric(18,2);
  declare variable MG_LUCRO numeric(18,2);
  declare variable PRC_VENDA numeric(18,2);
  declare variable DATAENTRADA date;
  declare variable LOTE varchar(30);
  declare variable VALIDADE date;
  declare variable UND varchar(30);
  declare variable IDNCM varchar(30);
  declare variable IDCEST varchar(30);
  declare variable IDCSTORIGEM integer;
  declare variable IDCSTICMS integer;
  declare variable IDCSOSNICMS integer;
  declare variable IDANP varchar(30);
  declare variable IDCSTIPI integer;
  declare variable IDCSTPIS integer;
  declare variable IDCSTCOFINS integer;
  declare variable INDESCALA varchar(30);
  declare variable CFOP integer;
  declare variable QTDE_FRACIONADO numeric(18,2);
begin
  select EMPRESA, PEDIDOINTERNO, coalesce(ATUALIZADO, 'NAO') from COMPRAS where CODIGO = :NCOMPRA
  into :IDEMPRESA, :IDPEDIDO, :VATUALIZADO;

  if (ACAO = 'BAIXAR' and VATUALIZADO <> 'SIM') then
  begin
    for select IDPRODUTO, QTD_SALDO, VL_UNITARIO, MG_LUCRO, PRC_VENDA, DATAENTRADA, LOTE, VALIDADE, UND,
               IDNCM, IDCEST, IDCSTORIGEM, IDCSTICMS, IDCSOSNICMS, IDANP, IDCSTIPI, IDCSTPIS, IDCSTCOFINS,
               INDESCALA, CFOP, QTDE_FRACIONADO
        from COMPRAS_ITENS where CODIGO = :NCOMPRA
        into :IDPRODUTO, :QTD_SALDO, :VL_UNITARIO, :MG_LUCRO, :PRC_VENDA, :DATAENTRADA, :LOTE, :VALIDADE, :UND,
             :IDNCM, :IDCEST, :IDCSTORIGEM, :IDCSTICMS, :IDCSOSNICMS, :IDANP, :IDCSTIPI, :IDCSTPIS, :IDCSTCOFINS,
             :INDESCALA, :CFOP, :QTDE_FRACIONADO
    do
    begin
      update CAD_PRODUTOS set ESTOQUESALDO = coalesce(ESTOQUESALDO, 0) + coalesce(:QTD_SALDO, 0) where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set UNIDADE = :UND where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_COMPRAS = :VL_UNITARIO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_CUSTO = :VL_UNITARIO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set MG_LUCRO = :MG_LUCRO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set PRC_VENDA = :PRC_VENDA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set DT_ULTIMA_COMPRA = :DATAENTRADA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set LOTE = :LOTE where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set DT_VALIDADE = :VALIDADE where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set BALANCA = 'NAO' where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ATIVO = 'SIM' where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_NCM = :IDNCM where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CEST = :IDCEST where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CST_ORIGEM = :IDCSTORIGEM where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CST_ICMS = :IDCSTICMS where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CSOSN_ICMS = :IDCSOSNICMS where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_ANP = :IDANP where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CST_IPI = :IDCSTIPI where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CST_PIS = :IDCSTPIS where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set ID_CST_COFINS = :IDCSTCOFINS where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set INDESCALA = :INDESCALA where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set CFOP_DENTRO_ESTADO = :CFOP where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
      update CAD_PRODUTOS set QTD_FRACAO = :QTDE_FRACIONADO where EMPRESA = :IDEMPRESA and CODIGO = :IDPRODUTO;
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
GRANT SELECT,UPDATE ON COMPRAS TO PROCEDURE SPCOMPRA_ESTOQUE;
GRANT SELECT ON COMPRAS_ITENS TO PROCEDURE SPCOMPRA_ESTOQUE;
GRANT SELECT,UPDATE ON CAD_PRODUTOS TO PROCEDURE SPCOMPRA_ESTOQUE;
GRANT SELECT,UPDATE ON COMPRA_PEDIDOS TO PROCEDURE SPCOMPRA_ESTOQUE;
GRANT EXECUTE ON PROCEDURE SPCOMPRA_ESTOQUE TO SYSDBA;
